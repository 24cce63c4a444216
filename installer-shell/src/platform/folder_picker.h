// The system folder chooser: GtkFileChooserNative on Linux, IFileOpenDialog
// on Windows.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace installer {

// Blocks the calling worker thread while the chooser is shown; nullopt when
// the user cancelled.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual std::expected<std::optional<std::string>, std::string> pick_folder() = 0;
};

}  // namespace installer
