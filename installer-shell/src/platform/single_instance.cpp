/*
 * Turns a key of any length into a name of fixed length.
 */
#include "platform/single_instance.h"

#include <cstdint>
#include <cstdio>

namespace installer::platform {

std::string instance_name(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // Sixteen digits and the terminating zero; small hashes are padded with leading zeros.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("lumetra-installer-") + hex;
}

}  // namespace installer::platform
