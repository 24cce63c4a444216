// The engine's file calls, with the faults a player can act on told apart
// and every write flushed to the disk before the call returns. Paths are
// std::filesystem paths throughout: wide on Windows, never through the
// narrow code page. linux.file_system.cpp and win32.file_system.cpp
// implement them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace file_engine {

enum class Fault {
  locked,     // another program holds the file open
  read_only,  // the file, or its disk, is read-only
  no_space,   // the disk is full
  no_rights,  // the account may not change it
  missing,    // it is not there
  other,
};

struct FileError {
  Fault fault = Fault::other;
  std::string detail;  // the system's own text, for faults of no known kind
};

using Done = std::expected<void, FileError>;

// Called with the bytes copied so far, after every chunk of a copy.
using CopyObserver = std::function<void(std::uint64_t copied)>;

// A file written by appending only; each flush reaches the disk.
class AppendFile {
 public:
  // Opens (creating when missing) and cuts it to `keep_bytes`.
  static std::expected<AppendFile, FileError> open(const std::filesystem::path& path, std::uint64_t keep_bytes);
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  Done append(std::string_view bytes);
  Done flush();

 private:
  explicit AppendFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// When a written file reaches the disk: before the call returns, or with
// the next flush_volume of its volume (on Windows, which has no flush of a
// whole volume for a player's account, before the call returns too).
enum class Durability { now, with_volume };

// The mode a copy gets on Linux: its source's exactly (an original kept
// aside and put back), or its source's with the owner's write bit added (a
// package file placed in the game, which a later reinstall or removal, and
// the game's own updater, must be able to replace even when the package
// holds it read-only).
enum class Mode { source, writable };

// Called with every piece of the source as the copy reads it.
using BytesObserver = std::function<void(std::string_view bytes)>;

struct CopyOptions {
  Durability durability = Durability::now;
  Mode mode = Mode::source;
  CopyObserver progress;  // none: no progress told
  BytesObserver bytes;    // none: the system may copy without the bytes passing through the program
};

// Copies `from` into a new file `to` (replacing one there).
Done copy_durably(const std::filesystem::path& from, const std::filesystem::path& to, const CopyOptions& options);
// Writes `bytes` as the whole of `to` and flushes it.
Done write_flushed(const std::filesystem::path& to, std::string_view bytes);
// A second name for the file's data, on the same volume; fails elsewhere.
Done link_file(const std::filesystem::path& existing, const std::filesystem::path& link);
// Renames `from` to `to` in one step, replacing `to` when it exists.
Done move_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file; a file that is not there is no fault.
Done remove_file(const std::filesystem::path& path);
// Creates one folder; a folder already there is no fault.
Done make_folder(const std::filesystem::path& path);
// Makes the folder and its parents.
Done make_folders(const std::filesystem::path& path);
// What is at a path, a link told as itself and never followed.
enum class PathKind {
  missing,
  file,
  folder,
  link,  // a symbolic link; on Windows also a junction (any link reparse point)
  other,
};
std::expected<PathKind, FileError> path_kind(const std::filesystem::path& path);
// Removes a folder of the engine's own (".RUSIK", its staging) and all in
// it, without ever descending into a link: a link in it, or a link at
// `path` itself, goes as a link, and what it points to stays untouched.
// Nothing there is no fault.
Done remove_tree(const std::filesystem::path& path);
// Whether names in the folder ignore case: always on Windows; on Linux in
// a casefolded folder (ext4 or tmpfs with "chattr +F"), whose subfolders
// fold too.
bool folds_case(const std::filesystem::path& folder);
// A UTF-8 name (or path) with case folded as such a volume folds it, so
// that every spelling of one file gives the same text.
std::string folded(std::string_view name);
// Makes what was written and renamed on the volume of `path` durable:
// syncfs on Linux; on Windows every file is flushed as it is written.
Done flush_volume(const std::filesystem::path& path);
// Whether the file could be replaced now: not read-only, not held open
// by another program (Windows' sharing rules).
Done check_replaceable(const std::filesystem::path& path);
// Free bytes on the volume of `path` for this account.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path);
// The volume's unit of allocation (block, cluster): a file takes its size
// rounded up to it. 4096 when the system does not tell.
std::uint64_t block_size(const std::filesystem::path& path);
// Whether a file in `folder` can get a second name (a hard link) in
// `keep`: both on one volume, and one that links files (FAT and exFAT
// do not).
bool can_link(const std::filesystem::path& folder, const std::filesystem::path& keep);

// Ends the process at the n-th file operation when built with crash points
// and LUMETRA_ENGINE_CRASH_AT=n is set; nothing otherwise.
void crash_point();

}  // namespace file_engine
