// Before any window: is a WebView2 runtime installed, and the dialog that
// tells the user it is not and where to get it.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The installed runtime's version, or nullopt when none is found (the
// loader looks for the user's and the machine's installations).
std::optional<std::string> installed_webview_runtime();

// A modal error dialog, title "Error": the runtime is missing, a clickable
// address to download it, and that it may be installed for another user
// account only. Returns when the user closes it.
void show_missing_runtime_dialog();

inline constexpr std::string_view kRuntimeMissing = "среда выполнения WebView2 не найдена";

}  // namespace platform
