/*
 * Pins down which key presses the window handles itself, which are swallowed and which go on to
 * the page, and which context menu items remain. A table of presses is fed one by one to a single
 * decision function, whose answer depends on the key and on the Ctrl, Alt and Shift flags. The
 * menu check takes an item name and whether the field is editable. Neither check needs a window,
 * and no state passes from one row to the next.
 */
#include "platform/page_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace installer::platform {
namespace {

struct KeyCase {
  const char* name;
  KeyPress press;
  KeyAction action;
};

// Letter keys are given by the code of the capital, so 'R' becomes 0x52; whether Shift is held is
// told by its flag and not by the letter's case.
constexpr std::uint32_t letter(char c) { return static_cast<std::uint32_t>(c); }
// The three flags are Ctrl, Alt and Shift, in that order. Rows that combine Alt with another
// modifier spell the braces out, since these helpers do not cover them.
KeyPress plain(std::uint32_t key) { return {key, false, false, false}; }
KeyPress ctrl(std::uint32_t key, bool shift = false) { return {key, true, false, shift}; }
KeyPress alt(std::uint32_t key) { return {key, false, true, false}; }

TEST(PageKeys, WindowKeysWorkBrowserKeysDoNothingAndEditingKeysReachThePage) {
  const KeyCase cases[] = {
      {"Alt+F4", alt(keys::function_key(4)), KeyAction::close},
      {"Alt+Shift+F4", {keys::function_key(4), false, true, true}, KeyAction::close},
      {"Alt+Space", alt(keys::kSpace), KeyAction::window_menu},
      {"Ctrl+Alt+F4 (not the close)", {keys::function_key(4), true, true, false}, KeyAction::block},
      {"F4", plain(keys::function_key(4)), KeyAction::block},
      {"F5 reload", plain(keys::function_key(5)), KeyAction::block},
      {"Ctrl+F5 reload", ctrl(keys::function_key(5)), KeyAction::block},
      {"Ctrl+R reload", ctrl(letter('R')), KeyAction::block},
      {"Ctrl+Shift+R reload", ctrl(letter('R'), true), KeyAction::block},
      {"Ctrl+P print", ctrl(letter('P')), KeyAction::block},
      {"Ctrl+F find", ctrl(letter('F')), KeyAction::block},
      {"F3 find next", plain(keys::function_key(3)), KeyAction::block},
      {"Ctrl+G find next", ctrl(letter('G')), KeyAction::block},
      {"F7 caret browsing", plain(keys::function_key(7)), KeyAction::block},
      {"F11 full screen", plain(keys::function_key(11)), KeyAction::block},
      {"F12 developer tools", plain(keys::function_key(12)), KeyAction::block},
      {"Ctrl+Shift+I developer tools", ctrl(letter('I'), true), KeyAction::block},
      {"Ctrl+Shift+J console", ctrl(letter('J'), true), KeyAction::block},
      {"Ctrl+Shift+C inspect", ctrl(letter('C'), true), KeyAction::block},
      {"Ctrl+U view source", ctrl(letter('U')), KeyAction::block},
      {"Ctrl+S save", ctrl(letter('S')), KeyAction::block},
      {"Ctrl+N new window", ctrl(letter('N')), KeyAction::block},
      {"Ctrl+Shift+N new window", ctrl(letter('N'), true), KeyAction::block},
      {"Ctrl+T new tab", ctrl(letter('T')), KeyAction::block},
      {"Ctrl+= zoom in", ctrl(keys::kOemPlus), KeyAction::block},
      {"Ctrl+Shift+= zoom in", ctrl(keys::kOemPlus, true), KeyAction::block},
      {"Ctrl+- zoom out", ctrl(keys::kOemMinus), KeyAction::block},
      {"Ctrl+0 zoom reset", ctrl(keys::kDigit0), KeyAction::block},
      {"Ctrl+keypad +", ctrl(keys::kAdd), KeyAction::block},
      {"Ctrl+keypad -", ctrl(keys::kSubtract), KeyAction::block},
      {"Ctrl+keypad 0", ctrl(keys::kNumpad0), KeyAction::block},
      {"Alt+Left back", alt(keys::kLeft), KeyAction::block},
      {"Alt+Right forward", alt(keys::kRight), KeyAction::block},
      {"browser back key", plain(keys::kBrowserBack), KeyAction::block},
      {"browser home key", plain(keys::kBrowserHome), KeyAction::block},
      // The page's own keys.
      {"Ctrl+C copy", ctrl(letter('C')), KeyAction::pass},
      {"Ctrl+V paste", ctrl(letter('V')), KeyAction::pass},
      {"Ctrl+Shift+V paste as text", ctrl(letter('V'), true), KeyAction::pass},
      {"Ctrl+X cut", ctrl(letter('X')), KeyAction::pass},
      {"Ctrl+A select all", ctrl(letter('A')), KeyAction::pass},
      {"Ctrl+Z undo", ctrl(letter('Z')), KeyAction::pass},
      {"Ctrl+I (no Shift)", ctrl(letter('I')), KeyAction::pass},
      {"Shift+F10 context menu", {keys::function_key(10), false, false, true}, KeyAction::pass},
      {"Tab", plain(0x09), KeyAction::pass},
      {"Enter", plain(0x0D), KeyAction::pass},
      {"Escape", plain(0x1B), KeyAction::pass},
      {"Space", plain(keys::kSpace), KeyAction::pass},
      {"Left in the field", plain(keys::kLeft), KeyAction::pass},
      {"Ctrl+Left word", ctrl(keys::kLeft), KeyAction::pass},
      {"letter", plain(letter('R')), KeyAction::pass},
      {"digit 0", plain(keys::kDigit0), KeyAction::pass},
      {"AltGr (Ctrl+Alt)+F types", {letter('F'), true, true, false}, KeyAction::pass},
      {"AltGr+0 types", {keys::kDigit0, true, true, false}, KeyAction::pass},
      {"Alt alone with a letter (page access keys)", alt(letter('R')), KeyAction::pass},
  };
  // EXPECT goes on after a mismatch, so one run names all the rows a changed rule has broken.
  for (const auto& c : cases) EXPECT_EQ(page_key_action(c.press), c.action) << c.name;
}

// An item stays only if both conditions hold: its name is one of the four and the field is
// editable. Even "copy" goes when the field is not editable.
TEST(PageContextMenu, OnlyTheEditItemsInAnEditableField) {
  for (const std::string item : {"cut", "copy", "paste", "selectAll"}) {
    EXPECT_TRUE(keeps_context_menu_item(item, true)) << item;
    EXPECT_FALSE(keeps_context_menu_item(item, false)) << item;
  }
  // These are tried in an editable field, where the name alone can refuse them. "Copy" with a
  // capital shows that the comparison respects case, and the empty name is refused as well.
  for (const std::string item :
       {"back", "forward", "reload", "saveAs", "print", "inspectElement", "emoji", "spellCheck", "other", "Copy", ""}) {
    EXPECT_FALSE(keeps_context_menu_item(item, true)) << item;
  }
}

}  // namespace
}  // namespace installer::platform
