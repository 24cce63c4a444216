// The page's keys and context menu in the GTK host, by the shared table
// (platform/page_keys.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/page_keys.h"

namespace installer::platform {

// The table's key for a GDK key press; nullopt for keys it does not know
// (they reach the page).
std::optional<KeyPress> key_press_of(guint keyval, GdkModifierType state);

// "key-press-event" of the window, which sees a key before the web view:
// browser keys stop here, Alt+F4 asks the window to close (the close
// request's veto applies), Alt+Space opens the window manager's menu.
gboolean on_page_key_press(GtkWidget* window, GdkEventKey* event, gpointer);

// "context-menu" of the web view: the edit items in an editable field,
// no menu elsewhere.
gboolean on_page_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer);

}  // namespace installer::platform
