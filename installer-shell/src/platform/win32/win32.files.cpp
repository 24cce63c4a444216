#include <algorithm>
#include <limits>
#include <string>

#include "text/unicode.h"
#include "platform/files.h"
#include "platform/win32/win32_api.h"

namespace platform {

std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  const win32::DWORD n = win32::FormatMessageW(
      win32::FORMAT_MESSAGE_ALLOCATE_BUFFER | win32::FORMAT_MESSAGE_FROM_SYSTEM |
          win32::FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<win32::DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string message;
  if (n != 0 && buffer != nullptr) message.assign(reinterpret_cast<const char16_t*>(buffer), n);
  if (buffer != nullptr) win32::LocalFree(buffer);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ')) {
    message.pop_back();
  }
  std::string text = installer::utf16_to_utf8_lossy(message);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::expected<std::optional<std::string>, std::string> read_file_at_most(const std::filesystem::path& path,
                                                                         std::size_t limit) {
  win32::Handle file(win32::CreateFileW(path.c_str(), win32::GENERIC_READ,
                                        win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE,
                                        nullptr, win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(system_error_text(static_cast<int>(win32::GetLastError())));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    win32::DWORD got = 0;
    if (!win32::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return std::unexpected(system_error_text(static_cast<int>(win32::GetLastError())));
    }
    if (got == 0) break;
    if (got > limit - bytes.size()) return std::nullopt;
    bytes.append(buffer, got);
  }
  return bytes;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  auto bytes = read_file_at_most(path, std::numeric_limits<std::size_t>::max());
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(**bytes);
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  win32::Handle file(win32::CreateFileW(path.c_str(), win32::GENERIC_WRITE, 0, nullptr, win32::CREATE_ALWAYS,
                                        win32::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(system_error_text(static_cast<int>(win32::GetLastError())));
  while (!bytes.empty()) {
    win32::DWORD wrote = 0;
    const auto chunk = static_cast<win32::DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!win32::WriteFile(file.get(), bytes.data(), chunk, &wrote, nullptr)) {
      return std::unexpected(system_error_text(static_cast<int>(win32::GetLastError())));
    }
    bytes.remove_prefix(wrote);
  }
  return {};
}

}  // namespace platform
