// GDK's key values as the key table reads them.
#include <gtest/gtest.h>

#include "platform/linux/linux.page_keys.h"

namespace installer::platform {
namespace {

struct GdkCase {
  const char* name;
  guint keyval;
  GdkModifierType state;
  KeyAction action;
};

// Each row goes through both steps, from GDK's value to a key press and from there to an action.
// Upper and lower case letters both appear because GDK reports the character typed, and "plus"
// comes with Shift for the same reason.
TEST(GtkPageKeys, GdkKeysReachTheTableAsTheirKeys) {
  const auto ctrl = GDK_CONTROL_MASK;
  // Combining two flags with | gives an integer, which C++ does not turn back into the enum
  // without a cast.
  const auto shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const auto none = static_cast<GdkModifierType>(0);
  const GdkCase cases[] = {
      {"F5", GDK_KEY_F5, none, KeyAction::block},
      {"F7", GDK_KEY_F7, none, KeyAction::block},
      {"Ctrl+r (lower case)", GDK_KEY_r, ctrl, KeyAction::block},
      {"Ctrl+Shift+I", GDK_KEY_I, shift, KeyAction::block},
      {"Ctrl+plus", GDK_KEY_plus, shift, KeyAction::block},
      {"Ctrl+equal", GDK_KEY_equal, ctrl, KeyAction::block},
      {"Ctrl+minus", GDK_KEY_minus, ctrl, KeyAction::block},
      {"Ctrl+0", GDK_KEY_0, ctrl, KeyAction::block},
      {"Ctrl+keypad +", GDK_KEY_KP_Add, ctrl, KeyAction::block},
      {"Refresh key", GDK_KEY_Refresh, none, KeyAction::block},
      {"Back key", GDK_KEY_Back, none, KeyAction::block},
      {"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, KeyAction::block},
      {"Alt+F4", GDK_KEY_F4, GDK_MOD1_MASK, KeyAction::close},
      {"Alt+space", GDK_KEY_space, GDK_MOD1_MASK, KeyAction::window_menu},
      {"Ctrl+c", GDK_KEY_c, ctrl, KeyAction::pass},
      {"Ctrl+v", GDK_KEY_v, ctrl, KeyAction::pass},
      {"Ctrl+a", GDK_KEY_a, ctrl, KeyAction::pass},
      {"Left", GDK_KEY_Left, none, KeyAction::pass},
  };
  for (const auto& c : cases) {
    const auto press = key_press_of(c.keyval, c.state);
    // The press is optional, so it must be checked before it is dereferenced below.
    ASSERT_TRUE(press) << c.name;
    EXPECT_EQ(page_key_action(*press), c.action) << c.name;
  }
  // Keys the table does not know reach the page untouched.
  EXPECT_FALSE(key_press_of(GDK_KEY_Tab, none));
  // Holding Ctrl does not make an unknown key known.
  EXPECT_FALSE(key_press_of(GDK_KEY_Return, ctrl));
  // GDK's value stands for the character and not the place on the keyboard, so a Cyrillic letter
  // is not taken for a Latin one even with Ctrl.
  EXPECT_FALSE(key_press_of(GDK_KEY_Cyrillic_ka, ctrl));
}

}  // namespace
}  // namespace installer::platform
