#include "kernel/packed_program.h"

#include <algorithm>
#include <set>
#include <span>
#include <thread>
#include <utility>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/temp_files.h"
#include "text/ascii.h"

namespace installer {
namespace {

// Pieces a payload is read, hashed and written in.
constexpr std::size_t kPiece = 1U << 20U;

std::string unpack_failed(const std::string& text) { return "Не удалось распаковать установщик: " + text; }
std::string read_failed(const std::string& text) { return "Не удалось прочитать файл установщика: " + text; }

std::filesystem::path entry_path(const std::filesystem::path& folder, std::string_view name) {
  return (folder / platform::to_path(name)).make_preferred();
}

// The payload's SHA-256, read in pieces into one reused buffer.
std::expected<payload::Digest, std::string> payload_digest(const platform::FileReader& program,
                                                           const payload::Trailer& trailer) {
  platform::Sha256 hash;
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(trailer.payload_size, kPiece)), '\0');
  for (std::uint64_t done = 0; done < trailer.payload_size;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(trailer.payload_size - done, kPiece));
    const std::span<char> bytes(buffer.data(), piece);
    if (auto read = program.read_into(trailer.payload_offset + done, bytes); !read) {
      return std::unexpected(read_failed(read.error()));
    }
    hash.update({bytes.data(), bytes.size()});
    done += piece;
  }
  return hash.finish();
}

// The payload's bytes from its start, read in order.
struct PayloadReader {
  const platform::FileReader& program;
  const payload::Trailer& trailer;
  std::uint64_t done = 0;

  std::expected<std::string, std::string> read(std::uint64_t count) {
    auto bytes = program.read_at(trailer.payload_offset + done, static_cast<std::size_t>(count));
    if (!bytes) return std::unexpected(read_failed(bytes.error()));
    done += count;
    return bytes;
  }
  std::expected<void, platform::WriteError> copy_to(platform::NewFile& file, std::uint64_t count) {
    auto copied = file.copy_from(program, trailer.payload_offset + done, count);
    done += count;
    return copied;
  }
};

// Which unpack folders of `prefix` a process made: "{prefix}{pid}-{n}".
std::optional<std::uint32_t> folder_process(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !is_ascii_digits(rest.substr(0, dash)) ||
      !is_ascii_digits(rest.substr(dash + 1)) || dash > 9) {
    return std::nullopt;
  }
  std::uint32_t id = 0;
  for (char c : rest.substr(0, dash)) id = id * 10 + static_cast<std::uint32_t>(c - '0');
  return id;
}

std::expected<std::filesystem::path, std::string> make_unpack_folder(const std::filesystem::path& temporary_folder,
                                                                     const std::string& prefix,
                                                                     std::uint32_t process_id) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        temporary_folder / platform::to_path(prefix + std::to_string(process_id) + "-" + std::to_string(attempt));
    auto made = platform::create_private_directory(folder);
    if (!made) return std::unexpected(unpack_failed(made.error()));
    if (*made == platform::DirectoryCreation::created) return folder;
  }
  return std::unexpected(std::string("Не удалось подготовить временную папку"));
}

std::string write_failed(const platform::WriteError& error) {
  return error.disk_full ? disk_full_sentence(error.text) : unpack_failed(error.text);
}

// Writes the entries below `folder`, each folder of their names made
// privately on the way.
std::expected<void, std::string> write_entries(PayloadReader& reader, const payload::Index& index,
                                               const std::filesystem::path& folder) {
  std::set<std::string> made;
  for (const payload::Entry& entry : index.entries) {
    for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
         slash = entry.name.find('/', slash + 1)) {
      const std::string parent = entry.name.substr(0, slash);
      if (!made.insert(parent).second) continue;
      auto created = platform::create_private_directory(entry_path(folder, parent));
      if (!created) return std::unexpected(unpack_failed(created.error()));
      // A name checked unique cannot meet a folder of its own making.
      if (*created != platform::DirectoryCreation::created) {
        return std::unexpected(payload::entry_sentence(payload::kTwicePrefix, entry.name, payload::kTwiceSuffix));
      }
    }
    // The engine is run whatever the index says of it.
    const bool executable = entry.executable || entry.name == index.engine;
    auto file =
        platform::NewFile::create(entry_path(folder, entry.name), executable ? platform::NewFileAccess::owner_program
                                                                             : platform::NewFileAccess::owner_data);
    if (!file) return std::unexpected(write_failed(file.error()));
    if (auto copied = reader.copy_to(*file, entry.size); !copied) return std::unexpected(write_failed(copied.error()));
    if (auto closed = file->close(); !closed) return std::unexpected(write_failed(closed.error()));
  }
  return {};
}

// Reads the index and writes every entry; the first problem's sentence.
std::expected<payload::Index, std::string> read_and_write(PayloadReader& reader, const std::filesystem::path& folder) {
  auto length_bytes = reader.read(4);
  if (!length_bytes) return std::unexpected(length_bytes.error());
  const std::uint64_t length = payload::decode_index_length(*length_bytes);
  const std::uint64_t after_length = reader.trailer.payload_size - 4;
  if (length > payload::kMaxIndexSize || length > after_length) {
    return std::unexpected(std::string(payload::kIndexDamaged));
  }
  auto json = reader.read(length);
  if (!json) return std::unexpected(json.error());
  auto index = payload::decode_index(*json, after_length - length);
  if (!index) return index;
  if (auto written = write_entries(reader, *index, folder); !written) return std::unexpected(written.error());
  return index;
}

}  // namespace

std::string disk_full_sentence(const std::string& system_text) {
  return "На диске не хватает места, чтобы распаковать установщик: освободите место и запустите его снова (" +
         system_text + ")";
}

std::expected<std::optional<payload::Trailer>, std::string> find_payload(const platform::FileReader& program) {
  const std::uint64_t size = program.size();
  auto head = program.read_at(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, payload::kProgramHeadSize)));
  if (!head) return std::unexpected(read_failed(head.error()));
  // A program whose image cannot be measured carries a payload only if it
  // ends in a trailer.
  const std::uint64_t end = payload::signature_start(*head, size).value_or(size);
  std::optional<std::uint64_t> image_end = payload::program_image_end(*head);
  if (image_end) image_end = std::min(*image_end, end);
  if (end < payload::kTrailerSize) return payload::decode_trailer({}, end, image_end);
  auto last = program.read_at(end - payload::kTrailerSize, payload::kTrailerSize);
  if (!last) return std::unexpected(read_failed(last.error()));
  return payload::decode_trailer(*last, end, image_end);
}

std::string unpack_folder_prefix(const payload::Trailer& trailer) {
  return "lumetra-installer-unpack-" + payload::digest_hex(trailer.sha256).substr(0, 16) + "-";
}

UnpackedPayload::UnpackedPayload(std::filesystem::path folder, payload::Index index)
    : folder_(std::move(folder)), index_(std::move(index)) {}

UnpackedPayload::UnpackedPayload(UnpackedPayload&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), index_(std::move(other.index_)), held_(std::move(other.held_)) {}

UnpackedPayload::~UnpackedPayload() {
  // Let go first: a held file cannot be deleted on Windows.
  held_.clear();
  if (!folder_.empty()) (void)platform::remove_folder_tree(folder_);
}

std::vector<std::pair<std::filesystem::path, platform::FileIdentity>> UnpackedPayload::held_programs() const {
  std::vector<std::pair<std::filesystem::path, platform::FileIdentity>> programs;
  programs.reserve(held_.size());
  for (const auto& [path, file] : held_) programs.emplace_back(path, file.identity());
  return programs;
}

std::filesystem::path UnpackedPayload::package_folder() const { return entry_path(folder_, payload::kPackageFolder); }

std::filesystem::path UnpackedPayload::engine() const { return entry_path(folder_, index_.engine); }

std::optional<std::filesystem::path> UnpackedPayload::loader_folder() const {
  if (!index_.loader) return std::nullopt;
  return folder_;
}

std::expected<UnpackedPayload, std::string> unpack_payload(const platform::FileReader& program,
                                                           const payload::Trailer& trailer,
                                                           const std::filesystem::path& temporary_folder,
                                                           std::uint32_t process_id) {
  auto folder = make_unpack_folder(temporary_folder, unpack_folder_prefix(trailer), process_id);
  if (!folder) return std::unexpected(folder.error());
  // Owned from here: every way out below removes it unless it is handed on.
  UnpackedPayload unpacked(*folder, {});
  // The whole payload is hashed beside the unpacking, each reading the
  // program on its own, so the check costs the unpack no time of its own;
  // nothing is run before both have ended and the hash matched.
  std::expected<payload::Digest, std::string> digest = std::unexpected(std::string());
  std::expected<payload::Index, std::string> index = std::unexpected(std::string());
  {
    std::jthread hashing([&] { digest = payload_digest(program, trailer); });
    PayloadReader reader{program, trailer};
    index = read_and_write(reader, *folder);
  }
  if (!digest) return std::unexpected(digest.error());
  if (*digest != trailer.sha256) return std::unexpected(std::string(payload::kAltered));
  if (!index) return std::unexpected(index.error());
  // Every program is held from here to the run's end, so that what runs
  // is what was unpacked and checked.
  for (const payload::Entry& entry : index->entries) {
    if (!entry.executable && entry.name != index->engine) continue;
    const std::filesystem::path path = entry_path(*folder, entry.name);
    auto held = platform::HeldFile::open(path);
    if (!held) return std::unexpected(unpack_failed(held.error()));
    unpacked.held_.emplace_back(path, std::move(*held));
  }
  unpacked.index_ = std::move(*index);
  return unpacked;
}

int remove_leftover_unpack_folders(const std::filesystem::path& temporary_folder, const payload::Trailer& trailer,
                                   std::uint32_t self, const std::function<bool(std::uint32_t process_id)>& running) {
  const std::string prefix = unpack_folder_prefix(trailer);
  const auto entries = platform::list_directory(platform::path_text(temporary_folder));
  if (!entries) return 0;
  int removed = 0;
  for (const platform::DirectoryEntry& entry : *entries) {
    const auto owner = folder_process(entry.name, prefix);
    if (!owner || *owner == self || running(*owner)) continue;
    const std::filesystem::path folder = platform::to_path(entry.path);
    // A folder itself, never a link planted under the name, and one of
    // this account's: another user's folder of the same name is theirs.
    if (!platform::folder_identity(folder) || !platform::owned_by_this_account(folder)) continue;
    if (platform::remove_folder_tree(folder)) ++removed;
  }
  return removed;
}

}  // namespace installer

namespace installer {
namespace {

std::string pack_failed(const std::filesystem::path& path, const std::string& text) {
  return platform::path_text(path) + ": " + text;
}

bool is_program(const std::filesystem::path& path) {
  auto head = platform::read_file_head(path, 4);
  return head && (head->starts_with("MZ") || head->starts_with("\x7F"
                                                               "ELF"));
}

struct Source {
  std::string name;
  std::filesystem::path path;
  bool executable = false;
};

// Appends a file's bytes to the output, hashing them.
std::expected<std::uint64_t, std::string> append_file(platform::NewFile& output, const std::filesystem::path& path,
                                                      platform::Sha256* hash) {
  auto source = platform::FileReader::open(path);
  if (!source) return std::unexpected(pack_failed(path, source.error()));
  std::uint64_t offset = 0;
  while (offset < source->size()) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(source->size() - offset, kPiece));
    auto bytes = source->read_at(offset, piece);
    if (!bytes) return std::unexpected(pack_failed(path, bytes.error()));
    if (hash != nullptr) hash->update(*bytes);
    if (auto written = output.write(*bytes); !written) return std::unexpected(written.error().text);
    offset += piece;
  }
  return source->size();
}

std::expected<void, std::string> write_pack(platform::NewFile& output, const PackRequest& request,
                                            const std::vector<Source>& sources) {
  payload::Index index;
  index.mode = request.mode;
  index.title = request.title;
  for (const Source& source : sources) {
    auto reader = platform::FileReader::open(source.path);
    if (!reader) return std::unexpected(pack_failed(source.path, reader.error()));
    index.entries.push_back({source.name, reader->size(), source.executable});
  }
  index.engine = sources.back().name;
  if (request.loader) index.loader = std::string(platform::path_text(request.loader->filename()));
  // The index is held to the reader's own rules before a byte is written,
  // so nothing is packed that a player's program would refuse (a name
  // Windows cannot hold, two names of one spelling).
  std::uint64_t data_size = 0;
  for (const auto& entry : index.entries) data_size += entry.size;
  if (auto problem = payload::decode_index(payload::encode_index(index), data_size); !problem) {
    return std::unexpected(problem.error());
  }

  auto shell_size = append_file(output, request.shell, nullptr);
  if (!shell_size) return std::unexpected(shell_size.error());
  platform::Sha256 hash;
  const std::string block = payload::encode_index_block(index);
  hash.update(block);
  if (auto written = output.write(block); !written) return std::unexpected(written.error().text);
  std::uint64_t payload_size = block.size();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto size = append_file(output, sources[i].path, &hash);
    if (!size) return std::unexpected(size.error());
    // A file that changed size while packed would not match its index.
    if (*size != index.entries[i].size) return std::unexpected(pack_failed(sources[i].path, "изменился при упаковке"));
    payload_size += *size;
  }
  // The trailer starts on a multiple of 8, so a signature appended later
  // (which is aligned to 8) follows it directly.
  const std::uint64_t end = *shell_size + payload_size;
  const std::string padding(static_cast<std::size_t>((8 - end % 8) % 8), '\0');
  auto digest = hash.finish();
  if (!digest) return std::unexpected(digest.error());
  payload::Trailer trailer;
  trailer.payload_offset = *shell_size;
  trailer.payload_size = payload_size;
  trailer.sha256 = *digest;
  if (auto written = output.write(padding + payload::encode_trailer(trailer)); !written) {
    return std::unexpected(written.error().text);
  }
  if (auto closed = output.close(); !closed) return std::unexpected(closed.error().text);
  return {};
}

}  // namespace

std::expected<std::vector<std::pair<std::string, std::filesystem::path>>, std::string> package_files(
    const std::filesystem::path& package_folder) {
  auto tree = platform::list_tree(package_folder);
  if (!tree) return std::unexpected(pack_failed(package_folder, tree.error()));
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  for (const platform::TreeEntry& entry : *tree) {
    if (entry.kind == platform::TreeEntryKind::folder) continue;
    if (entry.kind != platform::TreeEntryKind::file) {
      return std::unexpected(
          pack_failed(package_folder / platform::to_path(entry.name), "не файл и не папка (ссылки не упаковываются)"));
    }
    files.emplace_back(entry.name, package_folder / platform::to_path(entry.name));
  }
  return files;
}

// A shell without an appended signature, else the author's sentence.
std::expected<void, std::string> unsigned_shell(const std::filesystem::path& shell) {
  auto reader = platform::FileReader::open(shell);
  if (!reader) return std::unexpected(pack_failed(shell, reader.error()));
  auto head =
      reader->read_at(0, static_cast<std::size_t>(std::min<std::uint64_t>(reader->size(), payload::kProgramHeadSize)));
  if (!head) return std::unexpected(pack_failed(shell, head.error()));
  if (payload::signature_start(*head, reader->size()))
    return std::unexpected(pack_failed(shell, std::string(kSignedShell)));
  return {};
}

std::expected<void, std::string> write_packed_program(const PackRequest& request) {
  if (auto shell = unsigned_shell(request.shell); !shell) return shell;
  auto files = package_files(request.package_folder);
  if (!files) return std::unexpected(files.error());
  std::vector<Source> sources;
  for (auto& [name, path] : *files) {
    const bool executable = is_program(path);
    sources.push_back({std::string(payload::kPackageFolder) + "/" + name, std::move(path), executable});
  }
  if (request.loader) sources.push_back({platform::path_text(request.loader->filename()), *request.loader, false});
  sources.push_back({std::string(payload::kEngineFolder) + "/" + platform::path_text(request.engine.filename()),
                     request.engine, true});

  // Written beside the output under a name of its own and moved into place
  // whole: a failed pack leaves the old output, or none, never half of one.
  std::filesystem::path partial = request.output;
  partial += ".part";
  (void)platform::delete_file(partial);
  // The player's program: others may read and run it (the umask aside).
  auto output = platform::NewFile::create(partial, platform::NewFileAccess::shared_program);
  if (!output) return std::unexpected(pack_failed(partial, output.error().text));
  auto written = write_pack(*output, request, sources);
  if (!written) {
    (void)output->close();
    (void)platform::delete_file(partial);
    return written;
  }
  if (auto moved = platform::move_file(partial, request.output); !moved) {
    (void)platform::delete_file(partial);
    return std::unexpected(pack_failed(request.output, moved.error()));
  }
  return {};
}

}  // namespace installer
