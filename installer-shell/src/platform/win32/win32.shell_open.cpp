#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "platform/shell_open.h"
#include "platform/win32/win32.apartment.h"
#include "platform/win32/win32.desktop_shell.h"
#include "platform/win32/win32.shell_open.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

std::expected<void, std::string> open_with_shell_by(std::string_view target, ShellExecuteFunction execute) {
  // A NUL would cut the target short: another file or address than asked.
  if (target.find('\0') != std::string_view::npos) return std::unexpected(std::string(kShellOpenFailed));
  const std::wstring file = wide(target);
  // An elevated shell opens nothing with its own rights: the desktop's
  // shell opens it as the player.
  const DesktopRoute route = current_desktop_route();
  if (route == DesktopRoute::refused) return std::unexpected(std::string(kNoDesktopShell));
  if (route == DesktopRoute::through_desktop) {
    if (!open_as_desktop_user(file, {})) return std::unexpected(std::string(kShellOpenFailed));
    return {};
  }
  const ComApartment apartment;
  // The result is an HINSTANCE only by its type: values above 32 mean success.
  const auto result =
      reinterpret_cast<std::intptr_t>(execute(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return std::unexpected(std::string(kShellOpenFailed));
  return {};
}

std::expected<void, std::string> open_with_shell(std::string_view target) {
  return open_with_shell_by(target, &::ShellExecuteW);
}

}  // namespace installer::platform
