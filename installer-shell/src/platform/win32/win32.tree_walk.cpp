// The one walk of a folder's tree, for listing and for removal, by
// handles: every entry is opened relative to its folder's handle with
// FILE_OPEN_REPARSE_POINT, so a symbolic link or junction is opened itself,
// never what it points at; a reparse point is never gone into; what is
// deleted is deleted through its own handle. An entry whose handle names
// another place than the folder and the name it was met under (a link as
// Wine shows one: followed) is a link too, and is left alone. The folders
// on the way down are held without delete sharing, so none of them can be
// renamed or replaced while the walk is inside.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"
#include "platform/win32/win32.tree_walk.h"

namespace installer::platform {
namespace {

constexpr ACCESS_MASK kListAccess = FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
constexpr ACCESS_MASK kRemoveAccess = kListAccess | DELETE | FILE_WRITE_ATTRIBUTES;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// NtCreateFile, the one call that opens a name relative to an open
// folder, and the translation of its status; from ntdll, which every
// process has mapped, looked up at run time so the program binds nothing
// more at load time.
using CreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                            ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusFunction = ULONG(NTAPI*)(NTSTATUS);

template <typename Function>
Function ntdll_function(const char* name) {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  // Through void(*)(), the one function type any function pointer converts to without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, name)));
}

// The entry `name` of the open folder `parent` itself.
KernelHandle open_at(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share) {
  static const auto create_file = ntdll_function<CreateFileFunction>("NtCreateFile");
  static const auto dos_error = ntdll_function<StatusFunction>("RtlNtStatusToDosError");
  if (create_file == nullptr || dos_error == nullptr) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return {};
  }
  UNICODE_STRING text{};
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = parent;
  attributes.ObjectName = &text;
  IO_STATUS_BLOCK status{};
  HANDLE opened = nullptr;
  const NTSTATUS result =
      create_file(&opened, access, &attributes, &status, nullptr, 0, share, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result < 0) {
    // As the Win32 calls do, so that the caller can ask GetLastError.
    ::SetLastError(dos_error(result));
    return {};
  }
  return KernelHandle(opened);
}

KernelHandle open_path(const std::filesystem::path& path, ACCESS_MASK access, ULONG share) {
  return KernelHandle(::CreateFileW(call_path(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The full name the handle's file has now, in the system's \\?\ form.
std::optional<std::wstring> final_name(HANDLE handle) {
  std::wstring buffer(512, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.assign(length + 1, L'\0');
  }
  return std::nullopt;
}

// The names in the open folder, sorted by their UTF-8 form.
std::optional<std::vector<std::wstring>> folder_names(HANDLE folder) {
  std::vector<std::uint64_t> buffer(8192);  // 64 KiB, aligned for the records
  std::vector<std::wstring> names;
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
    kind = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t at = 0;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
      std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(std::move(name));
      if (record->NextEntryOffset == 0) break;
      at += record->NextEntryOffset;
    }
  }
  if (::GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return narrow(a) < narrow(b); });
  return names;
}

// What the open entry is itself, met as `expected` (its folder's final
// name and its own name).
TreeEntryKind kind_of(HANDLE entry, const std::wstring& expected) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) return TreeEntryKind::other;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TreeEntryKind::link;
  if (final_name(entry) != expected) return TreeEntryKind::link;
  return (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TreeEntryKind::folder : TreeEntryKind::file;
}

// Deletes the open entry through its handle (a read-only file too): gone
// once the handle closes.
bool delete_by_handle(HANDLE entry) {
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    (void)::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// What the walk does with what it meets: `entry` for every entry but a
// folder it goes into, `left` for such a folder once walked through; each
// answers whether that went well, and the walk goes on either way.
struct TreeVisitor {
  virtual ~TreeVisitor() = default;
  virtual bool entry(HANDLE handle, const std::string& path, TreeEntryKind kind) = 0;
  virtual bool left(HANDLE folder) = 0;
};

// One folder on the way down: its handle (owned, but for the root, which
// the caller holds), its final name, its path from the root and the names
// still to visit.
struct Level {
  KernelHandle owned;
  HANDLE handle = nullptr;
  std::wstring final;
  std::string path;
  std::vector<std::wstring> names;
  std::size_t next = 0;
};

std::string joined(const std::string& path, const std::wstring& name) {
  return path.empty() ? narrow(name) : path + "/" + narrow(name);
}

// Walks the tree below the open folder `root`, whose final name is
// `final`. Fails when a folder cannot be read; an entry that cannot be
// opened is `other` to the visitor, and entries the visitor fails on make
// the answer false.
std::optional<bool> walk_tree(HANDLE root, const std::wstring& final, ACCESS_MASK access, TreeVisitor& visitor) {
  auto names = folder_names(root);
  if (!names) return std::nullopt;
  std::vector<Level> levels;
  levels.push_back({{}, root, final, {}, std::move(*names)});
  bool all_well = true;
  while (true) {
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      if (levels.size() == 1) return all_well;
      all_well = visitor.left(level.handle) && all_well;
      levels.pop_back();
      continue;
    }
    const std::wstring& name = level.names[level.next++];
    const std::string path = joined(level.path, name);
    KernelHandle entry = open_at(level.handle, name, access, kShareNoDelete);
    if (!entry) {
      all_well = visitor.entry(nullptr, path, TreeEntryKind::other) && all_well;
      continue;
    }
    std::wstring expected = level.final + L"\\" + name;
    const TreeEntryKind kind = kind_of(entry.get(), expected);
    if (kind != TreeEntryKind::folder) {
      all_well = visitor.entry(entry.get(), path, kind) && all_well;
      continue;
    }
    all_well = visitor.entry(entry.get(), path, kind) && all_well;
    auto inner = folder_names(entry.get());
    if (!inner) return std::nullopt;
    const HANDLE inner_handle = entry.get();
    levels.push_back({std::move(entry), inner_handle, std::move(expected), path, std::move(*inner)});
  }
}

struct Listing final : TreeVisitor {
  std::vector<TreeEntry> entries;
  bool entry(HANDLE /*handle*/, const std::string& path, TreeEntryKind kind) override {
    entries.push_back({path, kind});
    return true;
  }
  bool left(HANDLE /*folder*/) override { return true; }
};

struct Removal final : TreeVisitor {
  // A folder goes once left; a link as Wine shows one is not deleted at
  // all (through its handle that would delete what it points at).
  bool entry(HANDLE handle, const std::string& /*path*/, TreeEntryKind kind) override {
    switch (kind) {
      case TreeEntryKind::folder:
        return true;
      case TreeEntryKind::file:
        return delete_by_handle(handle);
      case TreeEntryKind::link: {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const bool reparse = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                             (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return reparse && delete_by_handle(handle);
      }
      case TreeEntryKind::other:
        return false;
    }
    return false;
  }
  bool left(HANDLE folder) override { return delete_by_handle(folder); }
};

// The entry at `path` opened relative to its folder, with the final name
// it must have to be itself.
struct OpenedRoot {
  KernelHandle handle;
  std::wstring expected;
};

std::optional<OpenedRoot> open_root(const std::filesystem::path& path, ACCESS_MASK access, ULONG share) {
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(path, failed);
  if (failed) return std::nullopt;
  const std::wstring name = full.filename().native();
  if (name.empty() || name == L"." || name == L"..") return std::nullopt;
  const KernelHandle parent = open_path(full.parent_path(), kListAccess, kShareAll);
  if (!parent) return std::nullopt;
  const auto parent_final = final_name(parent.get());
  if (!parent_final) return std::nullopt;
  return OpenedRoot{open_at(parent.get(), name, access, share), *parent_final + L"\\" + name};
}

}  // namespace

bool delete_entry_itself(HANDLE folder, const std::wstring& name) {
  const auto folder_final = final_name(folder);
  if (!folder_final) return false;
  const KernelHandle entry = open_at(folder, name, kRemoveAccess, kShareNoDelete);
  if (!entry) return false;
  Removal removal;
  const TreeEntryKind kind = kind_of(entry.get(), *folder_final + L"\\" + name);
  return kind != TreeEntryKind::folder && removal.entry(entry.get(), {}, kind);
}

std::expected<std::vector<TreeEntry>, std::string> list_tree(const std::filesystem::path& folder) {
  auto root = open_root(folder, kListAccess, kShareNoDelete);
  if (!root || !root->handle) return std::unexpected(last_error_text());
  if (kind_of(root->handle.get(), root->expected) != TreeEntryKind::folder) {
    return std::unexpected(system_error_text(ERROR_DIRECTORY));
  }
  Listing listing;
  if (!walk_tree(root->handle.get(), root->expected, kListAccess, listing)) {
    return std::unexpected(last_error_text());
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
  return std::move(listing.entries);
}

bool remove_folder_tree(const std::filesystem::path& path) {
  auto root = open_root(path, kRemoveAccess, kShareNoDelete);
  if (!root) return false;
  if (!root->handle) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  Removal removal;
  const TreeEntryKind kind = kind_of(root->handle.get(), root->expected);
  if (kind != TreeEntryKind::folder) return removal.entry(root->handle.get(), {}, kind);
  const auto walked = walk_tree(root->handle.get(), root->expected, kRemoveAccess, removal);
  // Emptied, the folder goes through the handle it was walked by.
  return walked && *walked && delete_by_handle(root->handle.get());
}

}  // namespace installer::platform
