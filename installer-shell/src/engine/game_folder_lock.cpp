/*
 * Lets operations on one game folder exclude each other through a lock file whose name is computed
 * from the folder's path. Taking and waiting build that path the same way, so they meet at the
 * same file. Waiting keeps nothing: a caller that wants the folder must still take the lock
 * afterwards, and may find it held again.
 */
#include "engine/game_folder_lock.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/temp_files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

constexpr std::string_view kLockPrefix = "lumetra-installer-lock-";

// The path as the Windows file system compares it: \\?\C:\X is C:\X, and
// \\?\UNC\server\share is \\server\share.
std::string without_long_prefix(std::string_view path) {
  if (!kWindowsPaths) return std::string(path);
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kLong = "\\\\?\\";
  // Tested before the shorter prefix, which also matches here and would leave UNC\server\share
  // instead of \\server\share.
  if (path.size() >= kUnc.size() && equal_ascii_folded(path.substr(0, kUnc.size()), kUnc)) {
    return "\\\\" + std::string(path.substr(kUnc.size()));
  }
  if (path.starts_with(kLong)) return std::string(path.substr(kLong.size()));
  return std::string(path);
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and change
    // the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::expected<std::filesystem::path, std::string> lock_path(std::string_view game_folder) {
  const auto temporary = platform::temporary_folder();
  if (!temporary) return std::unexpected(temporary.error());
  const std::optional<std::string> resolved = platform::final_path(game_folder);
  const std::string name = game_folder_lock_name(resolved ? *resolved : std::string(game_folder));
  return *temporary / platform::to_path(name);
}

}  // namespace

std::string game_folder_lock_name(std::string_view final_path) {
  // Folding applies on every system, so /games/A and /games/a share one lock even where they are
  // different folders.
  const std::uint64_t hash = fnv1a(fold_ascii(without_long_prefix(final_path)));
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string name(kLockPrefix);
  // Goes from the highest four bits to the lowest and keeps leading zeros, so a hash of 0x2f ends
  // in "2f" after fourteen zeros.
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name;
}

std::expected<std::optional<platform::FileLock>, std::string> take_game_folder_lock(std::string_view game_folder) {
  const auto path = lock_path(game_folder);
  if (!path) return std::unexpected(path.error());
  return platform::try_lock_file(*path);
}

std::expected<void, std::string> wait_for_free_game_folder(std::string_view game_folder, const std::stop_token& stop,
                                                           std::chrono::milliseconds poll) {
  const auto path = lock_path(game_folder);
  if (!path) return std::unexpected(path.error());
  for (;;) {
    // Taken and let go at once: only whether it can be taken counts.
    auto lock = platform::try_lock_file(*path);
    if (!lock) return std::unexpected(lock.error());
    if (std::optional<platform::FileLock>& free = *lock; free.has_value()) {
      free->remove();
      return {};
    }
    // A stop returns the same success as a free folder, so the caller must look at the token to
    // tell them apart. The sleep is not interrupted, so a stop may be noticed one poll late.
    if (stop.stop_requested()) return {};
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace installer
