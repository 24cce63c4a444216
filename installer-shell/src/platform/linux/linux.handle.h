// A POSIX file descriptor as a NativeHandle.
#pragma once

#include <unistd.h>

#include "platform/native_handle.h"

namespace installer::platform {

struct FileDescriptorTraits {
  using Value = int;
  static int invalid() { return -1; }
  static bool is_valid(int fd) { return fd >= 0; }
  static void close(int fd) { ::close(fd); }
};
using FileDescriptor = NativeHandle<FileDescriptorTraits>;

}  // namespace installer::platform
