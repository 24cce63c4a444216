/*
 * Turns paths into the form that Win32 file calls accept, and final paths back into the form to
 * show. The call_path overloads all end in the wide one, which switches to the verbatim form only
 * when the path rules ask for it. Where a conversion has no answer, the path comes back as it was
 * given.
 */
#include <windows.h>

#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"
#include "text/path_rules.h"

namespace installer::platform {
namespace {

// GetFullPathNameW's answer; empty when it has none.
std::wstring full_path(const std::wstring& path) {
  // Without a buffer the call returns the size with the terminating null, and with one the length
  // without it: C:\a gives 5, then 4. A second answer of needed or more means that the path grew
  // in between.
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

bool is_verbatim_or_device(std::wstring_view path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

}  // namespace

std::wstring call_path(std::wstring_view path) {
  std::wstring given(path);
  if (is_verbatim_or_device(given)) return given;
  const std::wstring full = full_path(given);
  if (full.empty()) return given;
  const std::string full_text = narrow(full);
  if (!windows_needs_verbatim_form(full_text)) return given;
  const auto verbatim = windows_verbatim_form(full_text);
  return verbatim ? wide(*verbatim) : given;
}

std::wstring call_path(std::string_view utf8) { return call_path(std::wstring_view(wide(utf8))); }

std::wstring call_path(const std::filesystem::path& path) { return call_path(std::wstring_view(path.native())); }

std::string shown_path(std::wstring_view final_path) {
  const std::string text = narrow(final_path);
  const std::string shown = windows_shown_form(text);
  if (shown == text) return text;
  // The system's own reading of the plain form must name the same path.
  const std::wstring plain = wide(shown);
  // An empty answer from full_path differs from plain too, so a failed check keeps the verbatim
  // text.
  return full_path(plain) == plain ? shown : text;
}

}  // namespace installer::platform
