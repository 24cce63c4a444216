// The system folder chooser (IFileOpenDialog picking folders) for the
// Windows web view host. Runs on the calling worker thread in a
// single-threaded apartment of its own, owned by the shell's window.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/folder_picker.h"

namespace installer::platform {

class Win32FolderPicker final : public FolderPicker {
 public:
  // The window the chooser belongs to; set once the window exists.
  void set_owner(HWND owner) { owner_.store(owner); }
  std::expected<std::optional<std::string>, std::string> pick_folder() override;

  // The window's loop has ended: every chooser still up is cancelled and
  // its wait ends (this waits for that, up to a few seconds); later calls
  // answer "cancelled" at once.
  void close();

 private:
  // Registers the calling thread's chooser for the time it is up.
  class Choosing;

  std::atomic<HWND> owner_{nullptr};
  std::mutex mutex_;
  bool closed_ = false;          // guarded by mutex_
  std::vector<DWORD> choosing_;  // threads with a chooser up; guarded by mutex_
};

}  // namespace installer::platform
