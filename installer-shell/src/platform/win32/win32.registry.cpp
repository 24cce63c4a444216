/*
 * Reads the Windows registry behind the Registry and RegistryKey interfaces. system_registry hands
 * out one shared object, whose open_key gives a key that reads string values and opens or lists
 * its subkeys. A string takes two calls, string_value_size and then string_value with that size.
 * Failures come back as an empty optional or a null pointer without the cause, so a missing key
 * and a refused one look alike.
 */
#include <windows.h>

#include <string>

#include "platform/registry.h"
#include "platform/win32/win32.handle.h"

namespace installer::platform {
namespace {

// wchar_t has 16 bits on Windows, so the same characters serve as they are. The pointer is good
// only while `text` lives; a temporary lasts to the end of the call it is passed in.
const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// RegGetValueW for a string value. Windows before 8.1 and Wine refuse the
// pair REG_SZ | REG_EXPAND_SZ with ERROR_INVALID_PARAMETER; REG_SZ alone
// then gives the same text for ordinary values.
LSTATUS get_string_value(HKEY key, const std::u16string& name, void* buffer, DWORD* size) {
  LSTATUS rc = ::RegGetValueW(key, nullptr, wide(name), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buffer, size);
  if (rc == ERROR_INVALID_PARAMETER) {
    rc = ::RegGetValueW(key, nullptr, wide(name), RRF_RT_REG_SZ, nullptr, buffer, size);
  }
  return rc;
}

class Win32RegistryKey final : public RegistryKey {
 public:
  Win32RegistryKey(RegistryKeyHandle key, REGSAM access) : key_(std::move(key)), access_(access) {}

  // The size is in bytes and counts the terminating null: a REG_SZ value of "abc" gives 8.
  std::optional<std::uint32_t> string_value_size(std::u16string_view name) const override {
    DWORD size = 0;
    if (get_string_value(key_.get(), std::u16string(name), nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    return size;
  }

  // The result has size_bytes / 2 characters and keeps the terminating null: 8 bytes for "abc"
  // give four. A value that has outgrown size_bytes since it was measured gives nullopt.
  std::optional<std::u16string> string_value(std::u16string_view name, std::uint32_t size_bytes) const override {
    std::u16string buffer(size_bytes / 2, u'\0');
    DWORD size = size_bytes;
    if (get_string_value(key_.get(), std::u16string(name), buffer.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return buffer;
  }

  std::optional<std::u16string> subkey_name(std::uint32_t index) const override {
    // A key name has at most 255 characters, so 256 leaves room for the null. The length goes in
    // with the null counted and comes out without it.
    wchar_t name[256];
    DWORD length = 256;
    if (::RegEnumKeyExW(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(name), length);
  }

  std::unique_ptr<RegistryKey> open_subkey(std::u16string_view name) const override {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(key_.get(), wide(std::u16string(name)), 0, access_, &opened) != ERROR_SUCCESS) {
      return nullptr;
    }
    // The access mask is handed down, so that subkeys are opened in the same 32-bit or 64-bit view
    // as their parent.
    return std::make_unique<Win32RegistryKey>(RegistryKeyHandle(opened), access_);
  }

 private:
  RegistryKeyHandle key_;
  REGSAM access_;
};

class Win32Registry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> open_key(RegistryRoot root, std::u16string_view path, RegistryView view) const override {
    const HKEY root_key = root == RegistryRoot::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    REGSAM access = KEY_READ;
    if (view == RegistryView::wow64_32) access |= KEY_WOW64_32KEY;
    if (view == RegistryView::wow64_64) access |= KEY_WOW64_64KEY;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root_key, wide(std::u16string(path)), 0, access, &opened) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32RegistryKey>(RegistryKeyHandle(opened), access);
  }
};

}  // namespace

const Registry& system_registry() {
  static const Win32Registry registry;
  return registry;
}

}  // namespace installer::platform
