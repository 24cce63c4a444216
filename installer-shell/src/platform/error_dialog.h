// The dialog of a failure that ends the program before its window opens,
// for a player who started it with a double-click and has no console to
// read: "Не удалось открыть установщик" and the failure's text, one OK
// button. Returns when it is closed; shows nothing without a display.
#pragma once

#include <string>

namespace installer::platform {

void show_startup_failure(const std::string& text);

}  // namespace installer::platform
