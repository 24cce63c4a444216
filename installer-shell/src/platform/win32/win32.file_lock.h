// The Win32 state of a FileLock, shared with the start of a child that
// holds it.
#pragma once

#include <windows.h>

#include "platform/file_lock.h"
#include "platform/win32/win32.handle.h"

namespace installer::platform {

// The lock file opened without sharing: no one opens it again while any
// handle of this open file is left, in this process or in a child given a
// copy of the handle.
class FileLock::Native {
 public:
  explicit Native(KernelHandle file) : file_(std::move(file)) {}
  HANDLE handle() const { return file_.get(); }

 private:
  KernelHandle file_;
};

}  // namespace installer::platform
