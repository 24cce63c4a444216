// Read access to the Windows registry, as store discovery needs it. Linux
// has no store registry: its backend opens no key at all. Tests put an
// in-memory registry behind the same interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace installer::platform {

enum class RegistryRoot { current_user, local_machine };

// The registry view a key is opened in: the caller's own, or explicitly
// the 32-bit or the 64-bit one (KEY_WOW64_32KEY / KEY_WOW64_64KEY).
enum class RegistryView { default_view, wow64_32, wow64_64 };

// An open key; closed when destroyed.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // The size in bytes of a string value (REG_SZ or REG_EXPAND_SZ) as the
  // system reports it before reading; nullopt when the value is missing,
  // not a string, or the query fails.
  virtual std::optional<std::uint32_t> string_value_size(std::u16string_view name) const = 0;

  // Reads a string value into a zero-filled buffer of `size_bytes` (even)
  // and returns the whole buffer as code units; nullopt on failure,
  // including a value that has grown beyond the buffer.
  virtual std::optional<std::u16string> string_value(std::u16string_view name, std::uint32_t size_bytes) const = 0;

  // The name of the subkey at `index`, read with a buffer of 256 code
  // units; nullopt once the enumeration stops (no more keys or an error).
  virtual std::optional<std::u16string> subkey_name(std::uint32_t index) const = 0;

  // Opens a direct subkey with the same access and view as this key.
  virtual std::unique_ptr<RegistryKey> open_subkey(std::u16string_view name) const = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens `path` (backslash-separated) under `root` for reading in `view`;
  // nullptr when the key cannot be opened.
  virtual std::unique_ptr<RegistryKey> open_key(RegistryRoot root, std::u16string_view path,
                                                RegistryView view) const = 0;
};

// The machine's registry (empty on Linux).
const Registry& system_registry();

}  // namespace installer::platform
