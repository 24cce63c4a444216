// The system folder chooser (IFileOpenDialog picking folders) for the
// Windows window host. Runs on the calling worker thread in a
// single-threaded apartment of its own, owned by the shell's window.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/folder_picker.h"

namespace platform {

class Win32FolderPicker final : public installer::FolderPicker {
 public:
  // The window the chooser belongs to; set once the window exists.
  void set_owner(HWND owner) { owner_.store(owner); }
  std::expected<std::optional<std::string>, std::string> pick_folder() override;

 private:
  std::atomic<HWND> owner_{nullptr};
};

}  // namespace platform
