/*
 * Reads whole files, heads and tails, writes whole files, and tells files apart by volume and
 * index. The reading functions share open_regular_file, which follows links and lets others write
 * meanwhile, so they must cope with a file that changes size under them. file_identity and
 * HeldFile share open_regular_itself, which refuses links; a HeldFile keeps its handle open so
 * that the file cannot be changed while it is held. Errors become text through system_error_text.
 */
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

// Gives the system's message with its line end trimmed and the code added: 5 reads "Access is
// denied. (os error 5)" on an English system. A code without a message gives "Unknown error" in
// its place.
std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length != 0 && buffer != nullptr) message.assign(buffer, length);
  // FormatMessageW allocated this buffer and leaves it to the caller, so it goes once `message`
  // holds a copy.
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string text = narrow(message);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

namespace {

struct OpenedFile {
  KernelHandle handle;
  FileState state;
};

// Opening a pipe's client end never waits (a busy pipe fails at once);
// reading one would. So the handle's type is checked before any read:
// only a disk file that is no folder is read.
std::expected<OpenedFile, std::string> open_regular_file(const std::filesystem::path& path) {
  // c_str() would be read up to the first null character only, which names another file.
  if (path.native().find(L'\0') != std::wstring::npos) {
    return std::unexpected(system_error_text(ERROR_INVALID_NAME));
  }
  KernelHandle file(::CreateFileW(call_path(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(last_error_text());
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(system_error_text(ERROR_INVALID_FUNCTION));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.get(), &information)) return std::unexpected(last_error_text());
  // Answers as CreateFileW itself does for a folder opened without FILE_FLAG_BACKUP_SEMANTICS.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(system_error_text(ERROR_ACCESS_DENIED));
  }
  // Volume serial number and file index together name the file, whatever path led to it: two hard
  // links to one file give the same pair.
  const FileState state{{information.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow},
                        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow};
  return OpenedFile{std::move(file), state};
}

}  // namespace

// The caller picks the start from the state of the file already open, so state and bytes belong to
// the same file even if the path is given to another one meanwhile.
std::expected<FileTail, std::string> read_file_tail(
    const std::filesystem::path& path, const std::function<std::uint64_t(const FileState&)>& choose_start) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  // A start past the end is pulled back to the size: 900 in a file of 500 bytes becomes 500, and
  // the tail is empty.
  FileTail tail{file->state, std::min(choose_start(file->state), file->state.size), {}};
  const std::uint64_t wanted = tail.state.size - tail.start;
  // Keeps the cast and the resize below in range where size_t is narrower than the 64-bit file
  // size.
  if (wanted > std::numeric_limits<std::size_t>::max() / 2) {
    return std::unexpected(system_error_text(ERROR_NOT_ENOUGH_MEMORY));
  }
  // The reads below pass no offset; they go on from this position, and each moves it forward.
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(tail.start);
  if (!::SetFilePointerEx(file->handle.get(), position, nullptr, FILE_BEGIN)) {
    return std::unexpected(last_error_text());
  }
  tail.bytes.resize(static_cast<std::size_t>(wanted));
  std::size_t got = 0;
  while (got < tail.bytes.size()) {
    DWORD read = 0;
    // The cap keeps the count within a DWORD, however long the tail is.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(tail.bytes.size() - got, 1u << 20));
    if (!::ReadFile(file->handle.get(), tail.bytes.data() + got, chunk, &read, nullptr)) {
      return std::unexpected(last_error_text());
    }
    if (read == 0) break;  // cut short since it was opened
    got += read;
  }
  // Drops the zero fill that no read reached. Bytes added to the file after it was opened are not
  // read, since the loop stops at the size seen then.
  tail.bytes.resize(got);
  return tail;
}

// Reads to the end and answers nullopt, not an error, when the file holds more than `limit` bytes.
// The length is judged by what is read and not by the reported size, so a file that grows
// meanwhile is still held to the limit.
std::expected<std::optional<std::string>, std::string> read_file_at_most(const std::filesystem::path& path,
                                                                         std::size_t limit) {
  const auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(opened.error());
  const KernelHandle& file = opened->handle;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return std::unexpected(last_error_text());
    }
    if (got == 0) break;
    // `bytes` never exceeds the limit, so the subtraction cannot wrap. With a limit of 100000, a
    // first read of 65536 leaves room for 34464: that many more still fit, one more byte gives
    // nullopt.
    if (got > limit - bytes.size()) return std::nullopt;
    bytes.append(buffer, got);
  }
  return bytes;
}

// Reads up to `count` bytes from the start; a shorter file gives a shorter string and no error,
// unlike FileReader::read_at.
std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t count) {
  const auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(opened.error());
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    DWORD read = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 20));
    if (!::ReadFile(opened->handle.get(), bytes.data() + got, chunk, &read, nullptr)) {
      return std::unexpected(last_error_text());
    }
    if (read == 0) break;
    got += read;
  }
  bytes.resize(got);
  return bytes;
}

// CREATE_ALWAYS empties an existing file before the first byte is written, so a failure midway
// leaves neither the old content nor all of the new. Share mode 0 keeps others out until the
// handle closes on return.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  const KernelHandle file(
      ::CreateFileW(call_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(last_error_text());
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(file.get(), bytes.data(), chunk, &wrote, nullptr)) {
      return std::unexpected(last_error_text());
    }
    bytes.remove_prefix(wrote);
  }
  return {};
}

namespace {

// Opened to be read and run (the link itself, never what it points at, so
// a link is refused as no regular file); `share` says what others may do
// meanwhile.
std::expected<std::pair<KernelHandle, FileIdentity>, DWORD> open_regular_itself(const std::filesystem::path& path,
                                                                                DWORD share) {
  KernelHandle file(::CreateFileW(call_path(path).c_str(), GENERIC_READ | FILE_EXECUTE, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // The bare code is returned, not text: HeldFile::open words it, file_identity drops it.
  if (!file) return std::unexpected(::GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.get(), &information)) return std::unexpected(::GetLastError());
  // The attributes are those of the link itself, because the open did not follow it. The test
  // covers reparse points of every kind.
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      ::GetFileType(file.get()) != FILE_TYPE_DISK) {
    return std::unexpected(static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  }
  const FileIdentity identity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  return std::pair{std::move(file), identity};
}

}  // namespace

// Shares everything, so the look does not keep others from the file. A missing file, a folder, a
// link and a refused open all give nullopt.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  auto opened = open_regular_itself(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!opened) return std::nullopt;
  return opened->second;
}

std::expected<HeldFile, std::string> HeldFile::open(const std::filesystem::path& path) {
  // Others may read it (the system does, to run it), never change it.
  auto opened = open_regular_itself(path, FILE_SHARE_READ);
  if (!opened) return std::unexpected(system_error_text(static_cast<int>(opened.error())));
  // Ownership moves from the KernelHandle into the integer field; from here on the HeldFile must
  // close it.
  return HeldFile(reinterpret_cast<std::intptr_t>(opened->first.release()), opened->second);
}

HeldFile::HeldFile(std::intptr_t handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
// -1 is INVALID_HANDLE_VALUE as an integer, which KernelHandle treats as owning nothing, so the
// moved-from object closes nothing.
HeldFile::HeldFile(HeldFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)), identity_(other.identity_) {}
HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    // The inner exchange empties `other`, the outer one stores its handle here and yields the old
    // one, which `old` closes at the end of the block. Holding 5 and given 7: this ends with 7,
    // `other` with -1, and 5 is closed.
    const KernelHandle old(reinterpret_cast<HANDLE>(std::exchange(handle_, std::exchange(other.handle_, -1))));
    identity_ = other.identity_;
  }
  return *this;
}
// Wrapped only to be closed at once; the -1 left by a move is skipped.
HeldFile::~HeldFile() { const KernelHandle owned(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace installer::platform
