// An open POSIX directory stream (opendir) as a NativeHandle.
#pragma once

#include <dirent.h>

#include "platform/native_handle.h"

namespace installer::platform {

struct DirectoryStreamTraits {
  using Value = DIR*;
  static DIR* invalid() { return nullptr; }
  static bool is_valid(DIR* dir) { return dir != nullptr; }
  static void close(DIR* dir) { ::closedir(dir); }
};
using DirectoryStream = NativeHandle<DirectoryStreamTraits>;

}  // namespace installer::platform
