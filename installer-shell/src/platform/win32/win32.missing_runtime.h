// The dialogs a player sees when the program cannot open its window: no
// WebView2 runtime (or an outdated one) and where to get it, or another
// failure.
#pragma once

#include <optional>
#include <string>

namespace installer::platform {

// A modal error dialog, title "Error": the runtime is missing, a clickable
// address to download it, and that it may be installed for another user
// account only; or (`outdated`) the installed one is too old, with the
// same address to update it. Returns when the user closes it.
void show_missing_runtime_dialog(bool outdated = false);

// A modal error dialog, title "Error", for a failure that ends the program
// before or while its window opens: `text` is the line also written to
// standard error.
void show_failure_dialog(const std::string& text);

inline constexpr std::string_view kRuntimeMissing = "среда выполнения WebView2 не найдена";
inline constexpr std::string_view kRuntimeOutdated = "среда выполнения WebView2 устарела";

}  // namespace installer::platform
