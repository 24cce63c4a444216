#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/files.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_text.h"

namespace platform {

std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length != 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string text = win32::narrow(message);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::expected<std::optional<std::string>, std::string> read_file_at_most(const std::filesystem::path& path,
                                                                         std::size_t limit) {
  const win32::KernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(win32::last_error_text());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return std::unexpected(win32::last_error_text());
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
  const win32::KernelHandle file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(win32::last_error_text());
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(file.get(), bytes.data(), chunk, &wrote, nullptr)) {
      return std::unexpected(win32::last_error_text());
    }
    bytes.remove_prefix(wrote);
  }
  return {};
}

}  // namespace platform
