// The one walk of a folder's tree, for listing and for removal, through
// descriptors: every entry is reached from its own folder's descriptor
// (openat, fstatat, unlinkat), a link is never opened (O_NOFOLLOW), and
// only the folder being read is open, so a tree of any depth takes the
// same few descriptors. Going back up opens ".." and checks that it is the
// very folder the walk came down from.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files.h"
#include "platform/linux/linux.directory_stream.h"
#include "platform/linux/linux.handle.h"
#include "platform/temp_files.h"

namespace installer::platform {
namespace {

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> descriptor_identity(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return identity_of(status);
}

FileDescriptor open_folder_at(int parent, const char* name) {
  return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in the open folder, sorted, read through a descriptor of its
// own that is closed again before the walk goes on.
std::expected<std::vector<std::string>, int> folder_names(int folder) {
  FileDescriptor copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy) return std::unexpected(errno);
  DirectoryStream stream(::fdopendir(copy.get()));
  if (!stream) return std::unexpected(errno);
  (void)copy.release();  // the stream owns it now
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) return std::unexpected(errno);
  std::sort(names.begin(), names.end());
  return names;
}

TreeEntryKind kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return TreeEntryKind::link;
  if (S_ISDIR(mode)) return TreeEntryKind::folder;
  if (S_ISREG(mode)) return TreeEntryKind::file;
  return TreeEntryKind::other;
}

// What the walk does with what it meets: `entry` for every entry but the
// folders it goes into, `left` for a folder once the walk has been through
// it (the descriptor given is the folder's parent), both answering whether
// that went well; the walk goes on either way.
struct TreeVisitor {
  virtual ~TreeVisitor() = default;
  virtual bool entry(int folder, const std::string& name, const std::string& path, TreeEntryKind kind) = 0;
  virtual bool left(int parent, const std::string& name) = 0;
};

// One folder on the way down: which it is, its name in its parent, its
// path from the root ("/"-separated) and the names still to visit.
struct Level {
  FileIdentity identity;
  std::string name;
  std::string path;
  std::vector<std::string> pending;
  std::size_t next = 0;
};

std::string joined(const std::string& path, const std::string& name) { return path.empty() ? name : path + "/" + name; }

// Walks the tree below the open `root`. Fails with the errno of the first
// folder that cannot be read, or of a way back up that no longer leads to
// the folder the walk came from (the tree was moved under it): then it
// stops at once. Entries the visitor fails on make `all_well` false only.
std::expected<bool, int> walk_tree(FileDescriptor root, TreeVisitor& visitor) {
  const auto root_identity = descriptor_identity(root.get());
  if (!root_identity) return std::unexpected(ENOTDIR);
  auto names = folder_names(root.get());
  if (!names) return std::unexpected(names.error());
  std::vector<Level> levels;
  levels.push_back({*root_identity, {}, {}, std::move(*names)});
  FileDescriptor current = std::move(root);
  bool all_well = true;
  while (true) {
    Level& level = levels.back();
    if (level.next < level.pending.size()) {
      const std::string name = level.pending[level.next++];
      const std::string path = joined(level.path, name);
      struct stat status {};
      if (::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        all_well = false;
        continue;
      }
      const TreeEntryKind kind = kind_of(status.st_mode);
      all_well = visitor.entry(current.get(), name, path, kind) && all_well;
      if (kind != TreeEntryKind::folder) continue;
      FileDescriptor child = open_folder_at(current.get(), name.c_str());
      const auto child_identity = child ? descriptor_identity(child.get()) : std::nullopt;
      if (!child_identity || *child_identity != identity_of(status)) {
        // Replaced between the look and the open: not gone into.
        all_well = false;
        continue;
      }
      auto child_names = folder_names(child.get());
      if (!child_names) return std::unexpected(child_names.error());
      levels.push_back({*child_identity, name, path, std::move(*child_names)});
      current = std::move(child);
      continue;
    }
    if (levels.size() == 1) return all_well;
    FileDescriptor parent = open_folder_at(current.get(), "..");
    const Level& above = levels[levels.size() - 2];
    if (!parent || descriptor_identity(parent.get()) != above.identity) return std::unexpected(ESTALE);
    const std::string name = level.name;
    levels.pop_back();
    current = std::move(parent);
    all_well = visitor.left(current.get(), name) && all_well;
  }
}

struct Listing final : TreeVisitor {
  std::vector<TreeEntry> entries;
  bool entry(int /*folder*/, const std::string& /*name*/, const std::string& path, TreeEntryKind kind) override {
    entries.push_back({path, kind});
    return true;
  }
  bool left(int /*parent*/, const std::string& /*name*/) override { return true; }
};

struct Removal final : TreeVisitor {
  bool entry(int folder, const std::string& name, const std::string& /*path*/, TreeEntryKind kind) override {
    // A folder is removed once left; everything else (a link too) at once.
    return kind == TreeEntryKind::folder || ::unlinkat(folder, name.c_str(), 0) == 0;
  }
  bool left(int parent, const std::string& name) override {
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
  }
};

}  // namespace

std::expected<std::vector<TreeEntry>, std::string> list_tree(const std::filesystem::path& folder) {
  FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return std::unexpected(system_error_text(errno));
  Listing listing;
  auto walked = walk_tree(std::move(root), listing);
  if (!walked) return std::unexpected(system_error_text(walked.error()));
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
  return std::move(listing.entries);
}

bool remove_folder_tree(const std::filesystem::path& path) {
  const std::filesystem::path parent_path = path.parent_path().empty() ? "." : path.parent_path();
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  const FileDescriptor parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return false;
  struct stat status {};
  if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // A link or file in the folder's place goes itself.
  if (!S_ISDIR(status.st_mode)) return ::unlinkat(parent.get(), name.c_str(), 0) == 0;
  FileDescriptor root = open_folder_at(parent.get(), name.c_str());
  if (!root || descriptor_identity(root.get()) != identity_of(status)) return false;
  Removal removal;
  const auto walked = walk_tree(std::move(root), removal);
  if (!walked || !*walked) return false;
  // The name is looked at once more: still the folder that was emptied.
  struct stat again {};
  if (::fstatat(parent.get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      identity_of(again) != identity_of(status)) {
    return false;
  }
  return ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace installer::platform
