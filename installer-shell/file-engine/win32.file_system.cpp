// The engine's file calls on Windows: the wide API on the paths' own
// UTF-16, in the "\\?\" form when a path is too long for the plain one.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"
#include "platform/win32/win32.file_kind.h"
#include "platform/win32/win32.handle.h"
#include "text/unicode.h"

namespace file_engine {
namespace {

namespace fs = std::filesystem;

// Both the copy buffer's size and the most that one WriteFile call is given. It is a DWORD because
// ReadFile and WriteFile take 32-bit lengths.
constexpr DWORD kChunk = DWORD{1} << 20U;

// The path is made absolute and its slashes turned first, since after the "\\?\" prefix Windows
// resolves neither relative parts nor forward slashes.
std::wstring native(const fs::path& path) {
  std::wstring text = fs::absolute(path).wstring();
  for (auto& unit : text) {
    if (unit == L'/') unit = L'\\';
  }
  // CreateDirectoryW refuses plain paths from 248 characters on, earlier than the file calls with
  // their 260, so the lower limit serves both. A path that already carries the prefix must not get
  // a second one.
  if (text.size() < 248 || text.starts_with(L"\\\\?\\")) return text;
  // A network path loses its two leading backslashes: "\\server\share\x" becomes
  // "\\?\UNC\server\share\x".
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  // The system allocated the buffer, so its text is copied out before LocalFree. If no message
  // exists, the text stays empty and the result still carries the code's number.
  if (length != 0 && buffer != nullptr) text.assign(reinterpret_cast<const char16_t*>(buffer), length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return installer::utf16_to_utf8_lossy(text) + " (os error " + std::to_string(code) + ")";
}

// Sorts system codes into the faults a caller can tell apart. Only Fault::other carries the
// system's text; the rest are told by their kind alone.
FileError error_of(DWORD code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return {Fault::locked, {}};
    case ERROR_WRITE_PROTECT:
      return {Fault::read_only, {}};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {Fault::no_space, {}};
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return {Fault::no_rights, {}};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return {Fault::missing, {}};
    default:
      return {Fault::other, system_text(code)};
  }
}

// To be called straight after the failed call, because the next system call may overwrite the
// code.
std::unexpected<FileError> last_error() { return std::unexpected(error_of(GetLastError())); }

// Access denied on a file marked read-only is the mark, not the rights.
std::unexpected<FileError> last_error_at(const fs::path& path) {
  // Taken before GetFileAttributesW, which sets a last error of its own when it fails.
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return std::unexpected(FileError{Fault::read_only, {}});
    }
  }
  return std::unexpected(error_of(code));
}

using installer::platform::KernelHandle;

// Closes now and tells whether the close went well.
bool close_now(KernelHandle& handle) { return CloseHandle(handle.release()) != 0; }

// Repeats until every byte is taken, moving on by what WriteFile reports as written: 2.5 MiB goes
// out as 1, 1 and 0.5 MiB. With size 0 nothing is called and the result is success.
Done write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    // Compared as size_t before the cast, so a length beyond 32 bits is capped at kChunk and not
    // cut to its low bits.
    const DWORD part = size > kChunk ? kChunk : static_cast<DWORD>(size);
    if (WriteFile(handle, data, part, &written, nullptr) == 0) return last_error();
    data += written;
    size -= written;
  }
  return {};
}

// An existing file is emptied and reused, so a leftover of the same name is no obstacle. Share
// mode 0 keeps others from opening the file until the handle is closed.
KernelHandle create_new(const fs::path& path) {
  return KernelHandle(CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Flushes before closing, so that a rename that follows cannot put a name on data still waiting in
// the cache. After a failed flush the handle stays with the caller's KernelHandle, which closes
// it.
Done finish(KernelHandle& out) {
  crash_point();
  if (FlushFileBuffers(out.get()) == 0) return last_error();
  if (!close_now(out)) return last_error();
  return {};
}

}  // namespace

// Opens or creates the file and cuts it to keep_bytes, dropping whatever follows: with 500 bytes
// and keep_bytes 420 the last 80 go and the next append starts at 420. Others may read the file
// meanwhile but not write it.
std::expected<AppendFile, FileError> AppendFile::open(const fs::path& path, std::uint64_t keep_bytes) {
  crash_point();
  HANDLE handle = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_at(path);
  // The object takes the handle before the cut is tried, so the error return below closes it too.
  AppendFile file(reinterpret_cast<std::intptr_t>(handle));
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(keep_bytes);
  if (SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(handle) == 0) return last_error();
  return file;
}

// Zero marks an object without a handle. The source is left at zero, so a handle is closed by one
// owner only.
AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  // Without this test a self-move would close the handle and then keep its dead value.
  if (this != &other) {
    if (handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Writes at the handle's own position, which open() set and each write moves on, so no seek is
// needed. A failure may leave part of the bytes in the file.
Done AppendFile::append(std::string_view bytes) {
  crash_point();
  return write_all(reinterpret_cast<HANDLE>(handle_), bytes.data(), bytes.size());
}

// append() only hands the bytes to the system; they are sure to outlast a power loss after this
// succeeds.
Done AppendFile::flush() {
  crash_point();
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) == 0) return last_error();
  return {};
}

// The source is opened first, so a missing one leaves `to` untouched. While it is copied others
// may read or delete it but not write to it. The target is always flushed, whatever
// options.durability says. An error midway leaves a partial `to` for the caller to deal with.
Done copy_durably(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  KernelHandle in(CreateFileW(native(from).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return last_error();
  crash_point();
  KernelHandle out = create_new(to);
  if (!out) return last_error_at(to);
  std::string buffer(kChunk, '\0');
  std::uint64_t copied = 0;
  for (;;) {
    crash_point();
    DWORD read = 0;
    if (ReadFile(in.get(), buffer.data(), kChunk, &read, nullptr) == 0) return last_error();
    // A successful read of zero bytes is the end of the file. An empty source ends here at once,
    // with no callback, and gives an empty, flushed target.
    if (read == 0) break;
    // The callback sees each chunk before it is written, and the view holds only during the call,
    // since the next read reuses the buffer. Progress gets the running total after the write.
    if (options.bytes) options.bytes(std::string_view(buffer.data(), read));
    if (auto written = write_all(out.get(), buffer.data(), read); !written) return written;
    copied += read;
    if (options.progress) options.progress(copied);
  }
  return finish(out);
}

Done write_flushed(const fs::path& to, std::string_view bytes) {
  crash_point();
  KernelHandle out = create_new(to);
  if (!out) return last_error_at(to);
  if (auto written = write_all(out.get(), bytes.data(), bytes.size()); !written) return written;
  return finish(out);
}

Done link_file(const fs::path& existing, const fs::path& link) {
  crash_point();
  // The system call takes the new name first, the reverse of this function's order. It fails if
  // the new name is already taken.
  if (CreateHardLinkW(native(link).c_str(), native(existing).c_str(), nullptr) == 0) return last_error();
  return {};
}

namespace {

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails with ERROR_NOT_SAME_DEVICE, which
// move_over relies on. Write-through makes the call wait until the move is on the disk.
bool rename_through(const fs::path& from, const fs::path& to) {
  return MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A move between two volumes (a game's subfolder mounted from another
// drive): a copy under a name of its own beside `to`, flushed, renamed over
// it, before `from` goes; never MoveFileEx's own copy, which writes `to`
// in place and leaves it half-written when the copy is stopped.
Done move_across(const fs::path& from, const fs::path& to) {
  fs::path part = to;
  // += lengthens the file name itself, where /= would start a new level. The part thus lies in the
  // folder of `to`, on its volume, and the rename below can work.
  part += ".lumetra-part";
  if (auto copied = copy_durably(from, part, {Durability::now, Mode::source, nullptr, nullptr}); !copied) return copied;
  crash_point();
  if (!rename_through(part, to)) return last_error_at(to);
  crash_point();
  // By now `to` is complete, so a `from` that is already gone counts as done. Any other failure is
  // reported with both files in place.
  if (DeleteFileW(native(from).c_str()) == 0 && GetLastError() != ERROR_FILE_NOT_FOUND) return last_error_at(from);
  return {};
}

}  // namespace

Done move_over(const fs::path& from, const fs::path& to) {
  crash_point();
  if (rename_through(from, to)) return {};
  if (GetLastError() == ERROR_NOT_SAME_DEVICE) return move_across(from, to);
  return last_error_at(to);
}

Done remove_file(const fs::path& path) {
  crash_point();
  if (DeleteFileW(native(path).c_str()) == 0) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    // last_error_at reads the code from the system, so it is put back there first.
    SetLastError(code);
    return last_error_at(path);
  }
  return {};
}

Done make_folder(const fs::path& path) {
  crash_point();
  if (CreateDirectoryW(native(path).c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
    return last_error();
  }
  return {};
}

// Climbs to the nearest existing folder and creates downwards from there: for C:\a\b\c with only
// C:\a present, it makes b, then c.
Done make_folders(const fs::path& path) {
  std::error_code error;
  if (path.empty() || fs::is_directory(path, error)) return {};
  // A root is its own parent, so this comparison ends the climb when even the root is not found.
  if (path.has_parent_path() && path.parent_path() != path) {
    if (auto parent = make_folders(path.parent_path()); !parent) return parent;
  }
  return make_folder(path);
}

namespace {

using installer::platform::FindHandle;

// A symbolic link or a junction; so is a reparse point without a tag,
// which no Windows volume holds and Wine shows for a Unix symbolic link.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == 0 || installer::platform::is_link_reparse_tag(reparse_tag));
}

// One name goes, a read-only mark first: a folder (a link to a folder, a
// junction, included) with RemoveDirectoryW, anything else with DeleteFileW.
// Neither follows a link.
Done remove_name(const std::wstring& name, DWORD attributes) {
  // The delete calls refuse a read-only entry. The result is not checked here, as a mark that
  // stays makes the removal below fail and report it.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  // RemoveDirectoryW takes only an empty folder, so a real one must have gone through empty_folder
  // first. For a link it removes the link and leaves the target's contents.
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((folder ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str())) != 0) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
  return std::unexpected(error_of(code));
}

// Empties a folder that is no link, entering only folders that are none.
Done empty_folder(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  FindHandle search(
      FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (!search) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(error_of(code));
  }
  // The whole listing is gathered before the first removal, so that deleting does not disturb the
  // search under way.
  std::vector<WIN32_FIND_DATAW> entries;
  do {
    const std::wstring_view name = found.cFileName;
    // Following these two would lead the removal back into the same folder and up into its parent.
    if (name != L"." && name != L"..") entries.push_back(found);
  } while (FindNextFileW(search.get(), &found) != 0);
  for (const WIN32_FIND_DATAW& entry : entries) {
    const std::wstring inner = folder + L"\\" + entry.cFileName;
    // For a reparse point dwReserved0 holds the tag. A junction has the folder attribute too, so
    // without the link test the removal would go on into its target.
    const bool folder_itself =
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(entry.dwFileAttributes, entry.dwReserved0);
    if (folder_itself) {
      if (auto emptied = empty_folder(inner); !emptied) return emptied;
    }
    if (auto removed = remove_name(inner, entry.dwFileAttributes); !removed) return removed;
  }
  return {};
}

// What is at `path` by its own directory entry, which tells a link's
// reparse tag; none when nothing is there.
std::expected<std::optional<WIN32_FIND_DATAW>, FileError> entry_of(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  FindHandle search(FindFirstFileExW(native(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (!search) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return std::unexpected(error_of(code));
  }
  return found;
}

}  // namespace

std::expected<PathKind, FileError> path_kind(const fs::path& path) {
  const auto entry = entry_of(path);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return PathKind::missing;
  const DWORD attributes = (*entry)->dwFileAttributes;
  // Asked before the folder attribute, which links to folders carry as well.
  if (is_link(attributes, (*entry)->dwReserved0)) return PathKind::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}

// Removes a file, a link or a whole folder; nothing at `path` is success. The first failure stops
// it, and what was removed before stays removed.
Done remove_tree(const fs::path& path) {
  const auto entry = entry_of(path);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return {};
  const DWORD attributes = (*entry)->dwFileAttributes;
  const std::wstring name = native(path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes, (*entry)->dwReserved0)) {
    if (auto emptied = empty_folder(name); !emptied) return emptied;
  }
  crash_point();
  return remove_name(name, attributes);
}

bool folds_case(const fs::path& /*folder*/) { return true; }

// Upper case as the system maps it for names, whatever the user's language.
std::string folded(std::string_view name) {
  const std::u16string wide = installer::utf8_to_utf16(name);
  // LCMapStringEx rejects a length of zero.
  if (wide.empty()) return {};
  std::u16string upper(wide.size(), u'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<LPCWSTR>(wide.data()),
                                   static_cast<int>(wide.size()), reinterpret_cast<LPWSTR>(upper.data()),
                                   static_cast<int>(upper.size()), nullptr, nullptr, 0);
  // If the mapping fails, the name comes back as it was, so it still equals itself but no longer
  // matches its other spellings.
  if (length <= 0) return std::string(name);
  upper.resize(static_cast<std::size_t>(length));
  return installer::utf16_to_utf8_lossy(upper);
}

// Reports success without doing anything; on Windows the written files are flushed one by one and
// the renames are write-through.
Done flush_volume(const fs::path& /*path*/) { return {}; }

// A missing file is an error here, not a pass. OPEN_EXISTING leaves the contents alone, and the
// probe closes on return, so the answer holds for that moment only and the later move can still
// fail.
Done check_replaceable(const fs::path& path) {
  const std::wstring name = native(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return std::unexpected(FileError{Fault::read_only, {}});
  // Opened for writing and deleting with no sharing: refused while any
  // other program holds the file, as the replacement would be.
  KernelHandle probe(
      CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe) return last_error_at(path);
  return {};
}

namespace {

// The root of the volume that holds `path` ("C:\\", a mounted folder).
std::wstring volume_root(const fs::path& path) {
  std::wstring root(MAX_PATH + 1, L'\0');
  if (GetVolumePathNameW(native(path).c_str(), root.data(), static_cast<DWORD>(root.size())) == 0) return {};
  // Cuts the buffer at the terminator; otherwise its trailing zeros would count in comparisons of
  // roots.
  root.resize(wcslen(root.c_str()));
  return root;
}

}  // namespace

std::uint64_t block_size(const fs::path& path) {
  DWORD sectors = 0;
  DWORD bytes = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  const std::wstring root = volume_root(path);
  if (root.empty() || GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters) == 0 ||
      sectors * bytes == 0) {
    // Used when the volume cannot be asked or answers zero, so callers never get a block size of
    // 0. A usual answer is the same: 8 sectors of 512 bytes.
    return 4096;
  }
  return std::uint64_t{sectors} * bytes;
}

// Hard links cannot cross volumes, so both roots must match, and the file system must support
// them: NTFS does, FAT32 does not. A folder mounted from another drive has its own root and gives
// false, as does any failed query.
bool can_link(const fs::path& folder, const fs::path& keep) {
  const std::wstring root = volume_root(folder);
  if (root.empty() || root != volume_root(keep)) return false;
  DWORD flags = 0;
  if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) == 0) return false;
  return (flags & FILE_SUPPORTS_HARD_LINKS) != 0;
}

std::optional<std::uint64_t> free_bytes(const fs::path& path) {
  ULARGE_INTEGER available{};
  // The first figure is what this user may still take, quotas included, which can be less than the
  // volume's free space. No value means unknown, which is not the same as 0.
  if (GetDiskFreeSpaceExW(native(path).c_str(), &available, nullptr, nullptr) == 0) return std::nullopt;
  return available.QuadPart;
}

}  // namespace file_engine
