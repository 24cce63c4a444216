// The system folder chooser: GtkFileChooserNative on Linux, IFileOpenDialog
// on Windows.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace installer::platform {

// A chosen folder whose name is not text (not UTF-8 on Linux, a lone
// surrogate on Windows) could not be found again from its name.
inline constexpr std::string_view kUnreadableFolderName =
    "Имя выбранной папки содержит недопустимые символы. Переименуйте папку или выберите другую.";

// Blocks the calling worker thread while the chooser is shown; nullopt when
// the user cancelled.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual std::expected<std::optional<std::string>, std::string> pick_folder() = 0;
};

}  // namespace installer::platform
