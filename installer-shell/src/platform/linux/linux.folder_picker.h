// The folder chooser of the Linux web view host: GtkFileChooserNative, shown
// on the GTK thread while the calling worker waits for the answer.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/folder_picker.h"

namespace installer::platform {

class GtkFolderPicker final : public FolderPicker {
 public:
  // `parent` points at the host's window, which exists once the loop runs.
  explicit GtkFolderPicker(GtkWindow* const* parent);
  GtkFolderPicker(const GtkFolderPicker&) = delete;
  GtkFolderPicker& operator=(const GtkFolderPicker&) = delete;
  ~GtkFolderPicker() override;

  std::expected<std::optional<std::string>, std::string> pick_folder() override;

  // Called when the window's loop has ended: every wait ends as a
  // cancelled choice, and later calls answer so at once, so that no worker
  // thread waits for a chooser that can no longer answer.
  void close();

  struct Waits;

 private:
  GtkWindow* const* parent_;
  std::shared_ptr<Waits> waits_;
};

}  // namespace installer::platform
