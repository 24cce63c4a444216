// The POSIX state of a FileLock, shared with the start of a child that
// holds it.
#pragma once

#include <filesystem>

#include "platform/file_lock.h"
#include "platform/linux/linux.handle.h"

namespace installer::platform {

// The open file with its flock. The lock belongs to the open file itself,
// so it lasts while any process keeps a descriptor of it: the descriptor
// is closed on exec, except in a child started to hold it.
class FileLock::Native {
 public:
  Native(FileDescriptor file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  int descriptor() const { return file_.get(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  FileDescriptor file_;
  std::filesystem::path path_;
};

}  // namespace installer::platform
