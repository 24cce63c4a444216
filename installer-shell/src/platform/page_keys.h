// What a key pressed with the focus in the page does. The page is an
// installer, not a browser: the browser's own keys (reload, print, find,
// caret browsing, developer tools, view source, save, new window, zoom,
// history) do nothing, and the two window keys a web view swallows work as
// they do in any window. Both web view hosts ask this one table.
#pragma once

#include <cstdint>
#include <string_view>

namespace installer::platform {

// Keys by their Windows virtual-key numbers, the portable key code here;
// the Linux host maps its key values onto them.
namespace keys {
inline constexpr std::uint32_t kSpace = 0x20;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDigit0 = 0x30;
inline constexpr std::uint32_t kNumpad0 = 0x60;
inline constexpr std::uint32_t kAdd = 0x6B;       // numeric keypad +
inline constexpr std::uint32_t kSubtract = 0x6D;  // numeric keypad -
inline constexpr std::uint32_t kF1 = 0x70;        // kF1 + n - 1 is Fn, up to F24
inline constexpr std::uint32_t kBrowserBack = 0xA6;
inline constexpr std::uint32_t kBrowserHome = 0xAC;  // browser keys run from back to home
inline constexpr std::uint32_t kOemPlus = 0xBB;      // "=" and "+"
inline constexpr std::uint32_t kOemMinus = 0xBD;     // "-" and "_"
// Letters are their upper-case ASCII codes ('A' is 0x41).
inline constexpr std::uint32_t function_key(int n) { return kF1 + static_cast<std::uint32_t>(n) - 1; }
}  // namespace keys

struct KeyPress {
  std::uint32_t key = 0;
  bool control = false;
  bool alt = false;
  bool shift = false;
};

enum class KeyAction {
  pass,         // the page gets the key
  block,        // nothing happens
  close,        // the system close request (the busy refusal applies)
  window_menu,  // the window menu, as Alt+Space opens it
};

KeyAction page_key_action(KeyPress press);

// The context menu's items, by the web view's names for them: in an
// editable field only the edit items stay; elsewhere there is no menu.
bool keeps_context_menu_item(std::string_view item_name, bool in_editable_field);

}  // namespace installer::platform
