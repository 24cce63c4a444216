// The page's keys from GTK's key events.
#include "platform/linux/linux.page_keys.h"

#include <gdk/gdkkeysyms.h>

#include <string_view>
#include <vector>

namespace installer::platform {
namespace {

// Translates GTK key presses into the key codes of the shared table, carries out the table's
// decision, and trims the web view's context menu. on_page_key_press first settles which keyval
// counts, key_press_of adds the modifiers, and page_key_action decides. In both handlers TRUE
// stops the event or menu there and FALSE lets it go on. A key without a code here is passed on
// untouched.
std::optional<std::uint32_t> key_code_of(guint keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return keys::function_key(static_cast<int>(keyval - GDK_KEY_F1) + 1);
  const guint upper = gdk_keyval_to_upper(keyval);
  // Both cases give the capital's code: r and R both become 'R', 82.
  if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) return static_cast<std::uint32_t>('A' + (upper - GDK_KEY_A));
  switch (keyval) {
    case GDK_KEY_space:
      return keys::kSpace;
    case GDK_KEY_Left:
      return keys::kLeft;
    case GDK_KEY_Right:
      return keys::kRight;
    case GDK_KEY_0:
    // On a US layout Shift+0 arrives as a right parenthesis, so it counts as the same key;
    // likewise plus with equal, and underscore with minus.
    case GDK_KEY_parenright:
      return keys::kDigit0;
    case GDK_KEY_KP_0:
    // With Num Lock off the keypad's 0 arrives as Insert.
    case GDK_KEY_KP_Insert:
      return keys::kNumpad0;
    case GDK_KEY_KP_Add:
      return keys::kAdd;
    case GDK_KEY_KP_Subtract:
      return keys::kSubtract;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return keys::kOemPlus;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return keys::kOemMinus;
    case GDK_KEY_Back:
      return keys::kBrowserBack;
    case GDK_KEY_Forward:
      // The codes from here to Favorites follow kBrowserBack in a row, so the offsets must keep
      // this order.
      return keys::kBrowserBack + 1;
    case GDK_KEY_Refresh:
      return keys::kBrowserBack + 2;
    case GDK_KEY_Stop:
      return keys::kBrowserBack + 3;
    case GDK_KEY_Search:
      return keys::kBrowserBack + 4;
    case GDK_KEY_Favorites:
      return keys::kBrowserBack + 5;
    case GDK_KEY_HomePage:
      return keys::kBrowserHome;
    default:
      return std::nullopt;
  }
}

std::string_view item_name(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return "selectAll";
    default:
      return "other";
  }
}

}  // namespace

std::optional<KeyPress> key_press_of(guint keyval, GdkModifierType state) {
  const auto key = key_code_of(keyval);
  if (!key) return std::nullopt;
  // Other bits of the state, such as Caps Lock, are ignored.
  return KeyPress{*key, (state & GDK_CONTROL_MASK) != 0, (state & GDK_MOD1_MASK) != 0, (state & GDK_SHIFT_MASK) != 0};
}

gboolean on_page_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
  // Letters by the key's place on a Latin layout, so Ctrl+R is Ctrl+R on
  // a Russian layout too.
  guint keyval = event->keyval;
  guint latin = 0;
  // Group 0 is the first configured layout. Only a result from A to Z replaces the keyval, so
  // digits and signs keep the active layout's meaning; if the first layout has no Latin letter on
  // that key, the original keyval stays.
  if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gtk_widget_get_display(window)),
                                          event->hardware_keycode, static_cast<GdkModifierType>(event->state), 0,
                                          &latin, nullptr, nullptr, nullptr) &&
      gdk_keyval_to_upper(latin) >= GDK_KEY_A && gdk_keyval_to_upper(latin) <= GDK_KEY_Z) {
    keyval = latin;
  }
  const auto press = key_press_of(keyval, static_cast<GdkModifierType>(event->state));
  if (!press) return FALSE;
  switch (page_key_action(*press)) {
    case KeyAction::pass:
      return FALSE;
    case KeyAction::block:
      return TRUE;
    case KeyAction::close:
      gtk_window_close(GTK_WINDOW(window));
      return TRUE;
    case KeyAction::window_menu:
      gdk_window_show_window_menu(gtk_widget_get_window(window), reinterpret_cast<GdkEvent*>(event));
      return TRUE;
  }
  return FALSE;
}

gboolean on_page_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  const bool editable = webkit_hit_test_result_context_is_editable(hit);
  // Items are collected first and removed afterwards, since removing one during the walk would
  // change the list being walked.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (!keeps_context_menu_item(item_name(webkit_context_menu_item_get_stock_action(item)), editable)) {
      dropped.push_back(item);
    }
  }
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);
  // TRUE: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace installer::platform
