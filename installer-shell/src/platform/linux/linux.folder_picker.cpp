// The folder chooser through GTK's native file chooser.
#include "platform/linux/linux.folder_picker.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

#include "platform/linux/linux.gobject_handle.h"
#include "platform/linux/linux.gtk_thread.h"
#include "text/unicode.h"

namespace installer::platform {

using Choice = std::optional<std::string>;
using Answer = std::expected<Choice, std::string>;

// One chooser shown and not yet answered.
struct PendingChoice {
  std::promise<Answer> answer;
};

// The picker's open waits, shared with the choosers still on screen.
struct GtkFolderPicker::Waits {
  std::mutex mutex;
  bool closed = false;                                  // guarded by mutex
  std::vector<std::shared_ptr<PendingChoice>> pending;  // guarded by mutex

  // Answers a wait once: the chooser's response and close() may both try.
  void settle(const std::shared_ptr<PendingChoice>& choice, Answer value) {
    const std::lock_guard lock(mutex);
    const auto it = std::find(pending.begin(), pending.end(), choice);
    if (it == pending.end()) return;
    pending.erase(it);
    choice->answer.set_value(std::move(value));
  }
};

namespace {

// What the chooser's response handler holds until its closure is released.
struct ResponseTarget {
  std::shared_ptr<GtkFolderPicker::Waits> waits;
  std::shared_ptr<PendingChoice> choice;
};

// The chosen folder's path as the system spells it: bytes, which must be
// UTF-8 for the page and the engine to find the folder again.
Answer chosen_folder(GtkNativeDialog* dialog) {
  const GObjectHandle<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
  if (!file) return Choice();
  const GCharHandle path(g_file_get_path(file.get()));
  if (!path) return Choice();
  std::string chosen = path.get();
  if (!installer::is_valid_utf8(chosen)) return std::unexpected(std::string(kUnreadableFolderName));
  return chosen;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The chooser's only reference, taken at creation, ends with this answer.
  const GObjectHandle<GtkNativeDialog> chooser(dialog);
  const auto& target = *static_cast<ResponseTarget*>(data);
  target.waits->settle(target.choice, response == GTK_RESPONSE_ACCEPT ? chosen_folder(dialog) : Answer());
}

void show_chooser(GtkWindow* parent, ResponseTarget target) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Выберите папку игры", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Выбрать", "_Отмена");
  // Start in the home folder rather than the "recent" list, which cannot
  // hold folders to select.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto owned = std::make_unique<ResponseTarget>(std::move(target));
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(on_response), owned.release(),
      [](gpointer data, GClosure*) { const std::unique_ptr<ResponseTarget> done(static_cast<ResponseTarget*>(data)); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

GtkFolderPicker::GtkFolderPicker(GtkWindow* const* parent) : parent_(parent), waits_(std::make_shared<Waits>()) {}

GtkFolderPicker::~GtkFolderPicker() { close(); }

Answer GtkFolderPicker::pick_folder() {
  auto choice = std::make_shared<PendingChoice>();
  auto answer = choice->answer.get_future();
  {
    const std::lock_guard lock(waits_->mutex);
    if (waits_->closed) return Choice();
    waits_->pending.push_back(choice);
  }
  on_gtk_thread([parent = parent_, target = ResponseTarget{waits_, choice}]() mutable {
    show_chooser(*parent, std::move(target));
  });
  return answer.get();
}

void GtkFolderPicker::close() {
  const std::lock_guard lock(waits_->mutex);
  waits_->closed = true;
  for (const auto& choice : waits_->pending) choice->answer.set_value(Answer());
  waits_->pending.clear();
}

}  // namespace installer::platform
