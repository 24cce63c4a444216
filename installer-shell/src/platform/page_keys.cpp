#include "platform/page_keys.h"

#include <array>

namespace installer::platform {
namespace {

bool is_letter(std::uint32_t key, char letter) { return key == static_cast<std::uint32_t>(letter); }

bool is_zoom_key(std::uint32_t key) {
  return key == keys::kOemPlus || key == keys::kOemMinus || key == keys::kAdd || key == keys::kSubtract ||
         key == keys::kDigit0 || key == keys::kNumpad0;
}

bool is_one_of(std::uint32_t key, std::string_view letters) {
  for (const char letter : letters) {
    if (is_letter(key, letter)) return true;
  }
  return false;
}

// Control (without Alt, so AltGr, which Windows reports as Ctrl+Alt, still
// types) with a letter the browser owns: R reload, P print, F and G find,
// U view source, S save, N and T new windows, O open, J and H downloads
// and history, and, with Shift, I, J and C developer tools. The edit keys
// (A, C, V, X, Z, Y) stay the page's.
bool is_browser_control_letter(std::uint32_t key, bool shift) {
  return is_one_of(key, "RPFGUSNTOJH") || (shift && is_one_of(key, "IC"));
}

}  // namespace

KeyAction page_key_action(KeyPress press) {
  const std::uint32_t key = press.key;
  if (press.alt && !press.control) {
    if (key == keys::function_key(4)) return KeyAction::close;
    if (key == keys::kSpace) return KeyAction::window_menu;
    // History: back and forward.
    if (key == keys::kLeft || key == keys::kRight) return KeyAction::block;
    return KeyAction::pass;
  }
  // Browser keys of multimedia keyboards: back, forward, refresh, stop,
  // search, favourites, home.
  if (key >= keys::kBrowserBack && key <= keys::kBrowserHome) return KeyAction::block;
  // Shift+F10 opens the context menu, which keeps the edit items in the
  // folder field.
  if (key == keys::function_key(10) && press.shift && !press.control) return KeyAction::pass;
  // Function keys: F3 find next, F5 reload, F7 caret browsing, F11 full
  // screen, F12 developer tools, and whatever else a runtime gives them;
  // the page uses none of them.
  if (key >= keys::function_key(1) && key <= keys::function_key(24)) return KeyAction::block;
  if (press.control && !press.alt) {
    if (is_zoom_key(key) || is_browser_control_letter(key, press.shift)) return KeyAction::block;
  }
  return KeyAction::pass;
}

bool keeps_context_menu_item(std::string_view item_name, bool in_editable_field) {
  constexpr std::array<std::string_view, 4> kEditItems{"cut", "copy", "paste", "selectAll"};
  if (!in_editable_field) return false;
  for (const auto item : kEditItems) {
    if (item_name == item) return true;
  }
  return false;
}

}  // namespace installer::platform
