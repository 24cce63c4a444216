// The system folder picker (IFileOpenDialog) for the Windows build. Runs
// in a single-threaded apartment on the calling worker thread, without an
// owner window.
#pragma once

#include "platform/folder_picker.h"

namespace platform {

class Win32FolderPicker final : public installer::FolderPicker {
 public:
  std::expected<std::optional<std::string>, std::string> pick_folder() override;
};

}  // namespace platform
