// The startup failure dialog through GTK.
#include <gtk/gtk.h>

#include "platform/error_dialog.h"

namespace installer::platform {

// Shows a modal error box with the given text and blocks until the user dismisses it; if GTK
// cannot be initialised, as when there is no display, it returns without showing anything.
void show_startup_failure(const std::string& text) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                             "Не удалось открыть установщик");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Установщик");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run leaves the widget alive, and the loop below lets the closing reach the screen.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending() != FALSE) gtk_main_iteration();
}

}  // namespace installer::platform
