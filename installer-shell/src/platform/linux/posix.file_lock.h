// The POSIX state of a FileLock, shared with the start of a child that
// holds it.
#pragma once

#include "platform/file_lock.h"
#include "platform/linux/posix.handle.h"

namespace installer::platform {

// The open file with its flock. The lock belongs to the open file itself,
// so it lasts while any process keeps a descriptor of it: the descriptor
// is closed on exec, except in a child started to hold it.
class FileLock::Native {
 public:
  explicit Native(FileDescriptor file) : file_(std::move(file)) {}
  int descriptor() const { return file_.get(); }

 private:
  FileDescriptor file_;
};

}  // namespace installer::platform
