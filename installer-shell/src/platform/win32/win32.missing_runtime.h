// The dialogs a player sees when the program cannot open its window: no
// WebView2 runtime (or an outdated one) and where to get it, or another
// failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace installer::platform {

// The title of the program's error dialogs.
inline constexpr std::wstring_view kDialogTitle = L"Ошибка установщика";

// Where the WebView2 runtime is had: Microsoft's Evergreen bootstrapper,
// which installs the runtime for the whole machine.
inline constexpr std::wstring_view kRuntimeDownloadAddress = L"https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// A modal error dialog, title kDialogTitle: the runtime is missing, a clickable
// address to download it, and that it may be installed for another user
// account only; or (`outdated`) the installed one is too old, with the
// same address to update it. Returns when the user closes it.
void show_missing_runtime_dialog(bool outdated = false);

// A modal error dialog, title kDialogTitle, for a failure that ends the program
// before or while its window opens: `text` is the line also written to
// standard error.
void show_failure_dialog(const std::string& text);

// A modal error dialog, title kDialogTitle: the loader beside the program is
// missing, most likely because the program was started from inside its
// archive; extract the whole archive and start it from there.
void show_missing_loader_dialog();

// A modal error dialog, title kDialogTitle: an elevated run found a loader
// beside the program that is not signed by its maker, and loads nothing.
void show_unsigned_loader_dialog();

inline constexpr std::string_view kRuntimeMissing = "среда выполнения WebView2 не найдена";
inline constexpr std::string_view kRuntimeOutdated = "среда выполнения WebView2 устарела";
inline constexpr std::string_view kLoaderMissing = "в папке программы нет файла WebView2Loader.dll";
inline constexpr std::string_view kLoaderUnsigned =
    "файл WebView2Loader.dll в папке программы не подписан Microsoft, с правами администратора он не загружается";

}  // namespace installer::platform
