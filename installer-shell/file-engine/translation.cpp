#include "translation.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <expected>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "failure_words.h"
#include "file_system.h"
#include "job_folder.h"
#include "journal.h"
#include "platform/sha256.h"
#include "progress_meter.h"
#include "text/file_list.h"
#include "text/payload_format.h"

namespace file_engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecoveryFolder = ".RUSIK";
constexpr const char* kChanged = "partial";
// Files a batch stages before one flush makes them durable together.
constexpr std::size_t kBatchFiles = 2048;
constexpr std::uint64_t kBatchBytes = std::uint64_t{512} << 20U;
// Every file weighs its bytes and this much more in the progress.
constexpr std::uint64_t kFileWeight = 4096;
// Threads that take a batch's files at once. The files of a batch are
// independent of one another, and each file call can wait on the device
// (a disk mounted with "discard" trims what a removed file frees before the
// call returns; Windows flushes every file as it is written): several
// calls wait together.
constexpr std::size_t kWorkers = 8;

std::string generic_utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole file, or none when it cannot be read to its end.
std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::string buffer(std::size_t{1} << 16U, '\0');
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

fs::path recovery(const fs::path& game) { return game / kRecoveryFolder; }
fs::path journal_path(const fs::path& game) { return recovery(game) / "journal.log"; }
fs::path backup_path(const fs::path& game, const std::string& relative) {
  return recovery(game) / "backup" / utf8_path(relative);
}
fs::path staging(const fs::path& game) { return recovery(game) / "staging"; }
// The batch's i-th staged file (`prefix` tells it from an original's copy),
// spread over kWorkers folders: creating a file takes its folder's lock,
// which the workers would otherwise all wait on.
fs::path staged_path(const fs::path& game, std::size_t i, const std::string& prefix = {}) {
  return staging(game) / std::to_string(i % kWorkers) / (prefix + std::to_string(i));
}

// A file operation that failed, with the file it was about, relative to
// the game folder.
struct Failed {
  FileError error;
  std::string relative;
};
using Step = std::expected<void, Failed>;

Step about(const Done& done, const std::string& relative) {
  if (done) return {};
  return std::unexpected(Failed{done.error(), relative});
}

const std::string kJournalName = std::string(kRecoveryFolder) + "/journal.log";

// Only plain relative paths inside the game folder are accepted back from
// the journal, so a damaged or edited file cannot point outside it.
std::optional<fs::path> inside(const fs::path& game, const std::string& relative) {
  const fs::path path = utf8_path(relative);
  if (relative.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory()) return std::nullopt;
  for (const auto& part : path) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  return game / path;
}

struct ReadJournal {
  Record record;
  std::size_t valid_bytes = 0;
};

// What keeps every file of ".RUSIK" where it is, whatever the operation.
const std::string kRecoveryKept = ". Файлы игры не изменены, копии оригиналов сохранены в папке .RUSIK";

std::string journal_words(JournalFault fault) {
  switch (fault) {
    case JournalFault::newer:
      return "Перевод в этой папке установлен более новой версией установщика. Удалите его с ее помощью";
    case JournalFault::damaged:
      break;
  }
  return "Журнал установки перевода .RUSIK/journal.log поврежден: по нему нельзя восстановить файлы игры";
}

// The installation recorded in the game folder: none when there is no
// journal, a text when there is one this engine cannot read.
std::expected<std::optional<ReadJournal>, std::string> read_journal(const fs::path& game) {
  const auto kind = path_kind(journal_path(game));
  if (kind && *kind == PathKind::missing) return std::nullopt;
  if (!kind || *kind != PathKind::file) return std::unexpected(journal_words(JournalFault::damaged));
  const auto bytes = read_whole(journal_path(game));
  if (!bytes) return std::unexpected(journal_words(JournalFault::damaged));
  const auto text = decode_journal(*bytes);
  if (!text) return std::unexpected(journal_words(text.error()));
  auto record = read_record(text->entries);
  // Every journal is started whole with its "begin": one without it is damaged.
  if (!record) return std::unexpected(journal_words(JournalFault::damaged));
  return ReadJournal{std::move(*record), text->valid_bytes};
}

// The journal being written: every batch of entries reaches the disk
// before the changes it announces.
class Journal {
 public:
  // A journal of its own for a new installation, holding `entries`.
  static std::expected<Journal, Failed> start(const fs::path& game, const std::vector<Entry>& entries) {
    if (auto made = about(make_folder(recovery(game)), kRecoveryFolder); !made) return std::unexpected(made.error());
    std::string text = journal_header();
    for (const Entry& entry : entries) text += encode_entry(entry);
    const fs::path fresh = recovery(game) / "journal.new";
    if (auto written = about(write_flushed(fresh, text), kJournalName); !written) {
      return std::unexpected(written.error());
    }
    if (auto moved = about(move_over(fresh, journal_path(game)), kJournalName); !moved) {
      return std::unexpected(moved.error());
    }
    if (auto flushed = about(flush_volume(recovery(game)), kJournalName); !flushed) {
      return std::unexpected(flushed.error());
    }
    return resume(game, text.size());
  }

  // The journal on disk, cut to its intact entries, for more of them.
  static std::expected<Journal, Failed> resume(const fs::path& game, std::size_t valid_bytes) {
    auto file = AppendFile::open(journal_path(game), valid_bytes);
    if (!file) return std::unexpected(Failed{file.error(), kJournalName});
    return Journal(std::move(*file));
  }

  Step write(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) text += encode_entry(entry);
    if (auto appended = about(file_.append(text), kJournalName); !appended) return appended;
    return about(file_.flush(), kJournalName);
  }

 private:
  explicit Journal(AppendFile file) : file_(std::move(file)) {}
  AppendFile file_;
};

// The test option's pause after a file; nothing at all without it.
void pause(const Work& work) {
  if (work.step_delay.count() > 0) std::this_thread::sleep_for(work.step_delay);
}

// With the test option's pause the files go one at a time, so the progress
// moves file by file as the test watches it.
std::size_t workers_for(const Work& work) { return work.step_delay.count() > 0 ? 1 : kWorkers; }

// After a failed step: the others stop (an installation, where every
// later step builds on the earlier ones) or go on (a restore, where every
// file put back is one less the player misses).
enum class OnFailure { stop, go_on };

// Runs `step` for 0 .. count-1 on up to `workers` threads, the calling one
// among them, and answers the failures in the order of their steps. What a
// step throws is thrown again here, after every thread ends.
std::vector<Failed> for_each_file(std::size_t count, std::size_t workers, OnFailure on_failure,
                                  const std::function<Step(std::size_t)>& step) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::map<std::size_t, Failed> failed;
  std::exception_ptr thrown;
  const auto work = [&] {
    while (!stopped) {
      const std::size_t i = next++;
      if (i >= count) return;
      try {
        if (auto done = step(i); !done) {
          const std::lock_guard lock(mutex);
          failed.emplace(i, done.error());
          if (on_failure == OnFailure::stop) stopped = true;
        }
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!thrown) thrown = std::current_exception();
        stopped = true;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < std::min(workers, count); ++i) helpers.emplace_back(work);
    work();
  }
  if (thrown) std::rethrow_exception(thrown);
  std::vector<Failed> failures;
  failures.reserve(failed.size());
  for (auto& [i, failure] : failed) failures.push_back(std::move(failure));
  return failures;
}

// The steps of an installation: the first failure ends them all.
Step for_each_file(std::size_t count, std::size_t workers, const std::function<Step(std::size_t)>& step) {
  auto failures = for_each_file(count, workers, OnFailure::stop, step);
  if (!failures.empty()) return std::unexpected(std::move(failures.front()));
  return {};
}

// A ProgressMeter the workers share.
class SharedProgress {
 public:
  explicit SharedProgress(ProgressMeter& meter) : meter_(meter) {}
  void add(std::uint64_t amount) {
    const std::lock_guard lock(mutex_);
    meter_.add(amount);
  }
  void show(std::uint64_t under_way) {
    const std::lock_guard lock(mutex_);
    meter_.show(under_way);
  }

 private:
  ProgressMeter& meter_;
  std::mutex mutex_;
};

bool has_validation_files(const Package& package, const fs::path& game) {
  if (package.validation_files.empty()) return false;
  return std::all_of(package.validation_files.begin(), package.validation_files.end(), [&](const std::string& file) {
    const auto path = inside(game, file);
    std::error_code error;
    return path && fs::is_regular_file(*path, error);
  });
}

Outcome failure(const fs::path& game, std::string message, bool changed) {
  return {{"status", "error"},
          {"message", std::move(message)},
          {"changes", changed ? kChanged : "none"},
          {"game_root", path_utf8(game)}};
}

std::string failed_words(const Failed& failed) { return fault_words(failed.error, failed.relative); }

// A file of the package: its path below its layer, and where it is.
struct Source {
  std::string relative;
  fs::path path;
};

// How the game's volume tells names apart: where it ignores case, every
// spelling of a path is one file (and one key here).
struct Names {
  bool fold = false;
  std::string key(const std::string& relative) const { return fold ? folded(relative) : relative; }
};

// The package's files by their key; the gender's files override common
// ones, one name (however spelled) the same as another.
std::map<std::string, Source> translation_files(const Package& package, const std::string& gender, const Names& names) {
  std::map<std::string, Source> files;
  std::vector<fs::path> layers{package.folder / "translation" / "common"};
  if (!gender.empty()) layers.push_back(package.folder / "translation" / utf8_path(gender));
  for (const fs::path& layer : layers) {
    std::error_code error;
    if (!fs::is_directory(layer, error)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(layer)) {
      if (!entry.is_regular_file()) continue;
      std::string relative = generic_utf8(entry.path().lexically_relative(layer));
      const std::string key = names.key(relative);
      files[key] = Source{std::move(relative), entry.path()};
    }
  }
  return files;
}

// The file's SHA-256 in hex; none when it cannot be read to its end.
std::optional<std::string> file_sha256(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  installer::platform::Sha256 hash;
  // One buffer per thread for every file it hashes: a batch hashes
  // thousands of small files.
  thread_local std::string buffer(std::size_t{1} << 20U, '\0');
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) return std::nullopt;
  const auto digest = hash.finish();
  if (!digest) return std::nullopt;
  return installer::payload::digest_hex(*digest);
}

// A file that could not be read to tell what it holds.
Failed unreadable(const std::string& relative) { return Failed{FileError{Fault::other, "файл не читается"}, relative}; }

// What is now where the installation put a file.
enum class Found {
  placed,   // what the installation put there (or nothing recorded says otherwise)
  changed,  // another file: the game has updated it since
  missing,
};

// The words for a path the engine will not take: a link leads off it, to
// a place that may be outside the game folder.
std::string link_words(const std::string& relative) {
  return "«" + relative + "» в папке игры — ссылка на другое место: перевод меняет только файлы в самой папке игры";
}

// The first folder on the way to `relative` (the file itself not counted)
// that is a link; none when every one is a folder or not there.
std::expected<std::optional<std::string>, Failed> link_on_the_way(const fs::path& game, const std::string& relative) {
  fs::path folder;
  for (const auto& part : utf8_path(relative).parent_path()) {
    folder /= part;
    const auto kind = path_kind(game / folder);
    if (!kind) return std::unexpected(Failed{kind.error(), relative});
    if (*kind == PathKind::link) return generic_utf8(folder);
    if (*kind == PathKind::missing) break;
  }
  return std::nullopt;
}

std::expected<Found, Failed> found_at(const fs::path& game, const Record& record, const std::string& relative) {
  const auto path = inside(game, relative);
  if (!path) return Found::missing;
  // Nothing is taken through a link: what it leads to is not the game's folder.
  const auto link = link_on_the_way(game, relative);
  if (!link) return std::unexpected(link.error());
  if (const std::optional<std::string>& folder = *link) {
    return std::unexpected(Failed{FileError{Fault::other, link_words(*folder)}, relative});
  }
  const auto kind = path_kind(*path);
  if (!kind) return std::unexpected(Failed{kind.error(), relative});
  if (*kind == PathKind::missing) return Found::missing;
  // A link or a folder where the file was is the game's, never followed.
  if (*kind != PathKind::file) return Found::changed;
  std::error_code error;
  const auto placed = record.placed.find(relative);
  if (placed == record.placed.end()) return Found::placed;
  if (const std::optional<std::uint64_t> recorded = placed->second.size) {
    const auto size = fs::file_size(*path, error);
    if (error) return std::unexpected(unreadable(relative));
    if (size != *recorded) return Found::changed;
  }
  const auto digest = file_sha256(*path);
  if (!digest) return std::unexpected(unreadable(relative));
  return *digest == placed->second.sha256 ? Found::placed : Found::changed;
}

// Whether two files hold the same bytes; false when either cannot be read.
bool same_content(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  const auto size_a = fs::file_size(a, error);
  if (error) return false;
  const auto size_b = fs::file_size(b, error);
  if (error || size_a != size_b) return false;
  const auto digest_a = file_sha256(a);
  return digest_a && digest_a == file_sha256(b);
}

struct Census {
  std::uint32_t missing = 0;
  std::uint32_t changed = 0;
};

// The installed files no longer there, and those the game has changed. A
// file that cannot be read now (a running game holds it) counts as neither:
// inspection only tells, and the removal looks again.
Census take_census(const fs::path& game, const Record& record) {
  Census census;
  for (const auto* list : {&record.added, &record.replaced, &record.replaced_without_copy}) {
    for (const std::string& file : *list) {
      const auto found = found_at(game, record, file);
      if (found && *found == Found::missing) ++census.missing;
      if (found && *found == Found::changed) ++census.changed;
    }
  }
  return census;
}

// The one line that tells the player the game's own updates were kept.
std::string kept_updates_words(std::uint32_t count) {
  return "Файлы, которые игра обновила после установки перевода, оставлены как есть: " + std::to_string(count);
}

// The package's list of its files with their SHA-256, by the path below
// "translation/"; empty when the package carries none.
std::expected<std::map<std::string, std::string>, std::string> listed_digests(const Package& package) {
  const fs::path list = package.folder / "translation" / "files.sha256";
  std::error_code error;
  if (!fs::is_regular_file(list, error)) return std::map<std::string, std::string>{};
  const auto files = installer::parse_file_list(read_text(list));
  if (!files) return std::unexpected("Список файлов перевода translation/files.sha256 поврежден: " + files.error());
  std::map<std::string, std::string> digests;
  for (const auto& file : *files) digests[file.path] = file.sha256;
  return digests;
}

// What a restore left as it found it.
struct Restored {
  std::uint32_t updated = 0;       // files the game changed since: they are the game's now
  std::uint32_t unrestorable = 0;  // the translation's files over originals kept nowhere
};

// Puts back what an installation changed: added files go, kept originals
// are renamed back over the translation's files, created folders go when
// empty. A file that is no longer what the installation put there is the
// game's (an update changed it): it stays, and its original's copy is of
// no further use. Every step can be taken again, so an interrupted restore
// is finished by the next one; each file's step touches that file alone,
// so they are taken in any order, several at once.
//
// A translation's file about to be renamed over keeps a second name in
// ".RUSIK/removed" first, where the volume allows: the rename then frees
// nothing (renames between folders take one lock of the whole volume, and
// freeing a file's blocks can wait on the disk), and the second names are
// removed afterwards, several at once.
std::expected<Restored, std::vector<Failed>> restore_files(const Work& work, const Record& record) {
  const fs::path& game = work.game;
  ProgressMeter meter(work.report, "restore", record.added.size() + record.replaced.size() + 1);
  SharedProgress progress(meter);
  const fs::path removed_folder = recovery(game) / "removed";
  const bool aside = !record.replaced.empty() && make_folder(removed_folder).has_value();
  const auto set_aside = [&](std::size_t i) { return removed_folder / std::to_string(i); };
  std::atomic<std::uint32_t> updated{0};
  const auto restore_added = [&](const std::string& file) -> Step {
    const auto found = found_at(game, record, file);
    if (!found) return std::unexpected(found.error());
    if (*found == Found::changed) ++updated;
    if (*found != Found::placed) return {};
    return about(remove_file(*inside(game, file)), file);
  };
  const auto restore_replaced = [&](std::size_t n) -> Step {
    const std::string& file = record.replaced[n];
    const auto path = inside(game, file);
    const auto copy = inside(recovery(game) / "backup", file);
    std::error_code error;
    // No copy left: restored already.
    if (!path || !copy || !fs::is_regular_file(*copy, error)) return {};
    const auto found = found_at(game, record, file);
    if (!found) return std::unexpected(found.error());
    // The original itself is there when the run that kept it was stopped
    // before it put the translation's file in place.
    if (*found == Found::changed && !same_content(*path, *copy)) {
      ++updated;
      return {};
    }
    if (*found == Found::missing) {
      if (auto made = about(make_folders(path->parent_path()), file); !made) return made;
    } else if (aside && remove_file(set_aside(n))) {
      // Only a help: without the second name the rename frees the file.
      (void)link_file(*path, set_aside(n));
    }
    return about(move_over(*copy, *path), file);
  };
  const auto restore = [&](std::size_t i) -> Step {
    const Step done =
        i < record.added.size() ? restore_added(record.added[i]) : restore_replaced(i - record.added.size());
    if (!done) return done;
    progress.add(1);
    pause(work);
    return {};
  };
  const std::size_t workers = workers_for(work);
  std::vector<Failed> left =
      for_each_file(record.added.size() + record.replaced.size(), workers, OnFailure::go_on, restore);
  if (aside) {
    const auto forget_aside = [&](std::size_t n) { return about(remove_file(set_aside(n)), kRecoveryFolder); };
    auto kept = for_each_file(record.replaced.size(), workers, OnFailure::go_on, forget_aside);
    left.insert(left.end(), kept.begin(), kept.end());
  }
  Restored restored;
  for (const std::string& file : record.replaced_without_copy) {
    const auto found = found_at(game, record, file);
    if (!found) {
      left.push_back(found.error());
    } else if (*found == Found::changed) {
      ++updated;
    } else {
      ++restored.unrestorable;
    }
  }
  restored.updated = updated;
  // Folders the installation created, deepest first, if nothing else is in them.
  std::vector<std::string> folders = record.created_folders;
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& folder : folders) {
    const auto path = inside(game, folder);
    std::error_code ignored;
    if (!path || path_kind(*path) != PathKind::folder) continue;
    if (fs::is_empty(*path, ignored)) fs::remove(*path, ignored);
  }
  // The restore reaches the disk before the journal that announced it is
  // removed or replaced.
  if (auto flushed = about(flush_volume(recovery(game)), kRecoveryFolder); !flushed) left.push_back(flushed.error());
  if (!left.empty()) return std::unexpected(std::move(left));
  meter.finish();
  return restored;
}

// What a restore that could not put everything back tells the player: the
// first file's cause, then every file left, by its path in the game folder.
std::string left_words(const std::vector<Failed>& left) {
  constexpr std::size_t kNamed = 5;
  std::string words = fault_words(left.front().error, left.front().relative);
  if (left.size() == 1) return words;
  words += ". Не восстановлены файлы (" + std::to_string(left.size()) + "): ";
  for (std::size_t i = 0; i < std::min(left.size(), kNamed); ++i) {
    words += (i == 0 ? "«" : ", «") + left[i].relative + "»";
  }
  if (left.size() > kNamed) words += " и еще " + std::to_string(left.size() - kNamed);
  return words;
}

// The same files for the result, one path after another, "|" between them.
std::string left_list(const std::vector<Failed>& left) {
  std::string list;
  for (const Failed& failed : left) list += (list.empty() ? "" : "|") + failed.relative;
  return list;
}

// Forgets the installation: the journal goes first (from then on the folder
// holds none), then the rest of ".RUSIK".
Step forget(const fs::path& game) {
  if (auto removed = about(remove_file(journal_path(game)), kJournalName); !removed) return removed;
  (void)remove_tree(recovery(game));
  return {};
}

// One translation file's way into the game folder.
struct Planned {
  std::string relative;
  fs::path source;
  fs::path target;
  std::uint64_t size = 0;
  EntryKind action = EntryKind::add;
  bool carried = false;  // an earlier installation already replaced it without a copy
  std::vector<std::string> new_folders;
  std::string sha256;   // of the package's file, taken as it is staged
  bool placed = false;  // renamed into place by this run
};

struct Plan {
  std::vector<Planned> files;
  std::uint64_t bytes = 0;
  std::uint64_t needed = 0;  // room on the game's volume, as it counts it
};

// What the plan takes on the game's volume, in its blocks: every staged
// copy (which becomes the placed file), every original kept by a copy
// where it cannot get a second name, less what the originals replaced
// without a copy free, but only once their batch is in place, so a batch's
// staged copies are counted whole on top.
class RoomCount {
 public:
  RoomCount(const fs::path& game, bool backup) : game_(game), block_(block_size(game)), backup_(backup) {}

  void add(const Planned& file, std::uint64_t original) {
    const std::uint64_t placed = blocks(file.size);
    if (file.action == EntryKind::add) {
      needed_ += placed;
    } else if (file.action == EntryKind::replace) {
      needed_ += placed + (linkable(file.target.parent_path()) ? 0 : blocks(original));
    } else {
      needed_ += placed > blocks(original) ? placed - blocks(original) : 0;
      headroom_ += placed;
    }
  }
  std::uint64_t needed() const { return needed_ + std::min(headroom_, kBatchBytes + block_); }

 private:
  std::uint64_t blocks(std::uint64_t bytes) const { return (bytes + block_ - 1) / block_ * block_; }
  bool linkable(const fs::path& folder) {
    const auto [known, fresh] = linkable_.try_emplace(folder.native(), false);
    if (fresh) known->second = backup_ && can_link(folder, game_);
    return known->second;
  }

  fs::path game_;
  std::uint64_t block_;
  bool backup_;
  std::uint64_t needed_ = 0;
  std::uint64_t headroom_ = 0;
  std::map<fs::path::string_type, bool> linkable_;
};

std::expected<Plan, std::string> make_plan(const fs::path& game, const Package& package,
                                           const std::map<std::string, Source>& files, const Names& names,
                                           const std::set<std::string>& carried, bool backup) {
  const auto digests = listed_digests(package);
  if (!digests) return std::unexpected(digests.error());
  Plan plan;
  RoomCount room(game, backup);
  std::map<std::string, PathKind> folders_seen;  // each looked at once
  for (const auto& [key, packaged] : files) {
    const std::string& relative = packaged.relative;
    const fs::path& source = packaged.path;
    if (!fits_in_entry(relative)) return std::unexpected("В пакете есть файл с недопустимым именем «" + relative + "»");
    Planned file{relative, source, game / utf8_path(relative), 0, EntryKind::add, carried.contains(key), {}, {}};
    std::error_code error;
    file.size = fs::file_size(source, error);
    if (error) return std::unexpected("Не удалось прочитать файл перевода «" + relative + "»");
    // Every folder on the way must be one, in the package and in the game.
    fs::path folder;
    for (const auto& part : utf8_path(relative).parent_path()) {
      folder /= part;
      const std::string name = generic_utf8(folder);
      if (files.contains(names.key(name))) {
        return std::unexpected("В пакете перевода «" + name + "» — и файл, и папка");
      }
      auto [seen, fresh] = folders_seen.try_emplace(names.key(name), PathKind::other);
      if (fresh) {
        const auto kind = path_kind(game / folder);
        if (!kind) return std::unexpected(fault_words(kind.error(), name));
        seen->second = *kind;
      }
      if (seen->second == PathKind::missing) {
        if (fresh) file.new_folders.push_back(name);
      } else if (seen->second == PathKind::link) {
        return std::unexpected(link_words(name));
      } else if (seen->second != PathKind::folder) {
        return std::unexpected("В папке игры «" + name + "» — файл, а переводу нужна папка с этим именем");
      }
    }
    const auto target = path_kind(file.target);
    if (!target) return std::unexpected(fault_words(target.error(), relative));
    if (*target == PathKind::folder) {
      return std::unexpected("В папке игры «" + relative + "» — папка, а перевод ставит на ее место файл");
    }
    if (*target == PathKind::link) return std::unexpected(link_words(relative));
    if (*target != PathKind::missing) {
      if (auto replaceable = check_replaceable(file.target); !replaceable) {
        return std::unexpected(fault_words(replaceable.error(), relative));
      }
      file.action = backup && !file.carried ? EntryKind::replace : EntryKind::replace_without_copy;
    }
    const std::uint64_t original = file.action == EntryKind::add ? 0 : fs::file_size(file.target, error);
    room.add(file, error ? 0 : original);
    plan.bytes += file.size;
    plan.files.push_back(std::move(file));
  }
  plan.needed = room.needed();
  return plan;
}

// Installs one batch: its files are staged first, each read once for the
// copy and its digest; then its entries, naming those digests, reach the
// disk; then its folders are made and the originals kept, all of it is
// flushed, and only then are the staged files renamed over the game's.
// Staged files lie in the engine's own folder, so a batch stopped before
// its entries are written has changed nothing in the game. Within each of
// these steps the files are independent, so several go at once.
Step install_batch(const Work& work, Journal& journal, const std::vector<Planned*>& batch, ProgressMeter& meter) {
  const fs::path& game = work.game;
  SharedProgress progress(meter);
  // Each file's digest is taken as it is copied, so a later change of it
  // by the game is told from the translation's file.
  const auto stage = [&](std::size_t i) -> Step {
    Planned& file = *batch[i];
    installer::platform::Sha256 hash;
    const CopyOptions options{Durability::with_volume, Mode::writable,
                              [&](std::uint64_t bytes) { progress.show(bytes); },
                              [&](std::string_view bytes) { hash.update(bytes); }};
    if (auto copied = copy_durably(file.source, staged_path(game, i), options); !copied) {
      // The disk that lacks room is the game's; name the file it was for.
      return std::unexpected(Failed{copied.error(), file.relative});
    }
    const auto digest = hash.finish();
    if (!digest) return std::unexpected(unreadable(file.relative));
    file.sha256 = installer::payload::digest_hex(*digest);
    progress.add(file.size + kFileWeight);
    pause(work);
    return {};
  };
  if (auto staged = for_each_file(batch.size(), workers_for(work), stage); !staged) return staged;
  std::vector<Entry> entries;
  for (const Planned* file : batch) {
    for (const std::string& folder : file->new_folders) entries.push_back({EntryKind::folder, folder, {}, {}});
    entries.push_back({file->action, file->relative, file->sha256, file->size});
  }
  if (auto written = journal.write(entries); !written) return written;

  // In the plan's order, every folder after its parent.
  for (const Planned* file : batch) {
    for (const std::string& folder : file->new_folders) {
      if (auto made = about(make_folder(game / utf8_path(folder)), folder); !made) return made;
    }
  }
  const auto keep = [&](std::size_t i) -> Step {
    const Planned& file = *batch[i];
    if (file.action != EntryKind::replace) return {};
    const fs::path copy = backup_path(game, file.relative);
    // A backup is taken once, before the file's first change, and is never
    // overwritten by a later one (of the same file under another spelling).
    const auto kept = path_kind(copy);
    if (!kept) return std::unexpected(Failed{kept.error(), kRecoveryFolder});
    if (*kept != PathKind::missing) return {};
    if (auto made = about(make_folders(copy.parent_path()), kRecoveryFolder); !made) return made;
    // The original keeps its data under a second name where the volume
    // allows; elsewhere (or when a name is in the way) it is copied, under
    // a name of its own first.
    if (link_file(file.target, copy)) return {};
    const fs::path part = staged_path(game, i, "original-");
    if (auto copied = about(copy_durably(file.target, part, {Durability::with_volume, Mode::source, nullptr, nullptr}),
                            file.relative);
        !copied) {
      return copied;
    }
    return about(move_over(part, copy), kRecoveryFolder);
  };
  if (auto kept = for_each_file(batch.size(), workers_for(work), keep); !kept) return kept;
  if (auto flushed = about(flush_volume(recovery(game)), kRecoveryFolder); !flushed) return flushed;
  const auto place = [&](std::size_t i) -> Step {
    auto moved = about(move_over(staged_path(game, i), batch[i]->target), batch[i]->relative);
    if (moved) batch[i]->placed = true;
    return moved;
  };
  return for_each_file(batch.size(), workers_for(work), place);
}

Step install_files(const Work& work, Journal& journal, Plan& plan) {
  if (auto made = about(make_folder(staging(work.game)), kRecoveryFolder); !made) return made;
  for (std::size_t i = 0; i < kWorkers; ++i) {
    if (auto made = about(make_folder(staged_path(work.game, i).parent_path()), kRecoveryFolder); !made) return made;
  }
  ProgressMeter progress(work.report, "copy", plan.bytes + kFileWeight * (plan.files.size() + 1));
  std::vector<Planned*> batch;
  std::uint64_t batch_bytes = 0;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    batch.push_back(&plan.files[i]);
    batch_bytes += plan.files[i].size;
    const bool last = i + 1 == plan.files.size();
    if (last || batch.size() == kBatchFiles || batch_bytes >= kBatchBytes) {
      if (auto done = install_batch(work, journal, batch, progress); !done) return done;
      batch.clear();
      batch_bytes = 0;
    }
  }
  // The last batch's renames reach the disk before "complete" does: a
  // journal's flush orders nothing else on every file system (btrfs).
  if (auto flushed = about(flush_volume(work.game), kRecoveryFolder); !flushed) return flushed;
  if (auto completed = journal.write({{EntryKind::complete, {}, {}, {}}}); !completed) return completed;
  (void)remove_tree(staging(work.game));
  progress.finish();
  return {};
}

}  // namespace

std::optional<Package> find_package(const fs::path& program_folder) {
  for (const fs::path& folder :
       {program_folder, program_folder / "package", program_folder.parent_path() / "package"}) {
    std::error_code error;
    if (!fs::is_regular_file(folder / "package.json", error) || !fs::is_directory(folder / "translation", error)) {
      continue;
    }
    const auto description = nlohmann::json::parse(read_text(folder / "package.json"), nullptr, false);
    if (!description.is_object()) continue;
    Package package{folder, description.value("version", ""), {}, {}};
    if (description.contains("genders") && description["genders"].is_array()) {
      for (const auto& gender : description["genders"]) {
        if (gender.is_string()) package.genders.push_back(gender.get<std::string>());
      }
    }
    const auto game = description.value("game", nlohmann::json::object());
    if (game.contains("validationFiles") && game["validationFiles"].is_array()) {
      for (const auto& file : game["validationFiles"]) {
        if (file.is_string()) package.validation_files.push_back(file.get<std::string>());
      }
    }
    return package;
  }
  return std::nullopt;
}

Outcome inspect(const Work& work) {
  work.report("checking", 0, 1);
  if (!has_validation_files(work.package, work.game)) {
    return failure(work.game, "В этой папке нет файлов игры", false);
  }
  Outcome outcome{{"status", "success"}, {"changes", "none"}, {"game_root", path_utf8(work.game)}};
  const auto read = read_journal(work.game);
  if (!read) outcome["warning"] = read.error();
  if (const std::optional<ReadJournal> journal = read.value_or(std::nullopt)) {
    const Record& record = journal->record;
    outcome["installed_version"] = record.version;
    outcome["gender"] = record.gender;
    const Census census = take_census(work.game, record);
    outcome["missing_files"] = std::to_string(census.missing);
    if (record.removing) {
      outcome["warning"] = "Прошлое удаление перевода не было завершено";
    } else if (!record.complete) {
      outcome["warning"] = "Прошлая установка перевода не была завершена";
    } else if (census.changed > 0) {
      outcome["warning"] = "Игра обновила файлы перевода после его установки: " + std::to_string(census.changed);
    }
  }
  work.report("checking", 1, 1);
  return outcome;
}

namespace {

// The game's files this run replaced with no copy kept: their originals
// are lost to the folder, and the player must be told which.
std::string lost_words(const std::vector<Planned>& files) {
  std::string names;
  std::size_t count = 0;
  for (const Planned& file : files) {
    if (!file.placed || file.carried || file.action != EntryKind::replace_without_copy) continue;
    if (++count <= 5) names += (names.empty() ? "«" : ", «") + file.relative + "»";
  }
  if (count == 0) return {};
  if (count > 5) names += " и еще " + std::to_string(count - 5);
  return ". Без резервной копии заменены файлы игры, которые нельзя восстановить: " + names;
}

Outcome install_steps(const Work& work, const std::string& gender, bool backup, bool& changed) {
  const fs::path& game = work.game;
  work.report("checking", 0, 1);
  if (!has_validation_files(work.package, game)) return failure(game, "В этой папке нет файлов игры", false);
  const bool offered =
      std::find(work.package.genders.begin(), work.package.genders.end(), gender) != work.package.genders.end();
  if (gender.empty() ? !work.package.genders.empty() : !offered) {
    return failure(game, "Выберите вариант перевода для героя", false);
  }
  const Names names{folds_case(game)};
  const auto files = translation_files(work.package, gender, names);
  if (files.empty()) return failure(game, "В пакете нет файлов перевода", false);

  const auto read = read_journal(game);
  if (!read) return failure(game, read.error() + kRecoveryKept, false);
  const std::optional<ReadJournal>& previous = *read;
  // Files an earlier installation replaced without a copy and that still
  // hold its text: they stay on the list, and that text is never taken for
  // an original. One the game has updated since is the game's again.
  std::vector<Entry> carried_entries;
  std::set<std::string> carried;
  if (previous) {
    for (const std::string& file : previous->record.replaced_without_copy) {
      const auto found = found_at(game, previous->record, file);
      if (!found) return failure(game, failed_words(found.error()) + ". Файлы игры не изменены", false);
      if (*found != Found::placed) continue;
      const auto placed = previous->record.placed.find(file);
      Entry entry{EntryKind::replace_without_copy, file, {}, {}};
      if (placed != previous->record.placed.end()) {
        entry.second = placed->second.sha256;
        entry.size = placed->second.size;
      }
      carried_entries.push_back(std::move(entry));
      carried.insert(names.key(file));
    }
  }
  auto plan = make_plan(game, work.package, files, names, carried, backup);
  if (!plan) return failure(game, plan.error() + ". Файлы игры не изменены", false);
  const std::uint64_t needed = plan->needed;
  if (const auto available = free_bytes(game); available && *available < needed) {
    return failure(game, no_space_words(needed, *available) + ". Файлы игры не изменены", false);
  }

  const auto stopped = [&](const Failed& failed) {
    if (!changed) return failure(game, failed_words(failed) + ". Файлы игры не изменены", false);
    const std::string lost = plan ? lost_words(plan->files) : std::string();
    if (!lost.empty()) {
      return failure(game, failed_words(failed) + lost + ". Повторите установку или удалите перевод", true);
    }
    return failure(game, failed_words(failed) + ". Повторите установку или удалите перевод: файлы игры сохранены",
                   true);
  };
  // A new installation over an old one starts from the original files,
  // and is planned again on them (the old one's folders may be gone, and
  // a file the game has updated is now an original to keep).
  Restored restored;
  if (previous) {
    changed = true;
    auto done = restore_files(work, previous->record);
    if (!done) {
      Outcome outcome = failure(
          game, left_words(done.error()) + ". Повторите установку или удалите перевод: файлы игры сохранены", true);
      outcome["left_files"] = left_list(done.error());
      return outcome;
    }
    restored = *done;
    plan = make_plan(game, work.package, files, names, carried, backup);
    if (!plan) return failure(game, plan.error(), changed);
  } else {
    // What an unrecorded run left behind is of no use.
    (void)remove_tree(recovery(game));
  }
  std::vector<Entry> first{{EntryKind::begin, work.package.version, gender, {}}};
  first.insert(first.end(), carried_entries.begin(), carried_entries.end());
  auto journal = Journal::start(game, first);
  if (!journal) return stopped(journal.error());
  if (previous) {
    (void)remove_tree(recovery(game) / "backup");
    (void)remove_tree(staging(game));
  }
  changed = true;
  if (auto installed = install_files(work, *journal, *plan); !installed) return stopped(installed.error());
  Outcome outcome{{"status", "success"},
                  {"changes", "installed"},
                  {"game_root", path_utf8(game)},
                  {"installed_version", work.package.version},
                  {"gender", gender}};
  if (restored.updated > 0) outcome["warning"] = kept_updates_words(restored.updated);
  return outcome;
}

Outcome uninstall_steps(const Work& work, bool& changed) {
  const fs::path& game = work.game;
  work.report("checking", 0, 1);
  const auto read = read_journal(game);
  if (!read) return failure(game, read.error() + kRecoveryKept, false);
  const std::optional<ReadJournal>& journal = *read;
  if (!journal) {
    // A run killed before its first entry reached the disk changed nothing
    // of the game's; what it left in ".RUSIK" goes.
    (void)remove_tree(recovery(game));
    return failure(game, "Перевод в этой папке не установлен", false);
  }
  const auto stopped = [&](const Failed& failed) {
    return failure(game, failed_words(failed) + ". Повторите удаление: файлы игры сохранены", true);
  };
  if (!journal->record.removing) {
    auto open = Journal::resume(game, journal->valid_bytes);
    if (!open) return failure(game, failed_words(open.error()) + ". Файлы игры не изменены", false);
    if (auto marked = open->write({{EntryKind::removing, {}, {}, {}}}); !marked) {
      return failure(game, failed_words(marked.error()) + ". Файлы игры не изменены", false);
    }
  }
  changed = true;
  const auto restored = restore_files(work, journal->record);
  if (!restored) {
    Outcome outcome = failure(game, left_words(restored.error()) + ". Повторите удаление: файлы игры сохранены", true);
    outcome["left_files"] = left_list(restored.error());
    return outcome;
  }
  if (auto forgotten = forget(game); !forgotten) return stopped(forgotten.error());
  Outcome outcome{{"status", "success"},
                  {"changes", "removed"},
                  {"game_root", path_utf8(game)},
                  {"unrestorable_count", std::to_string(restored->unrestorable)}};
  if (restored->updated > 0) outcome["warning"] = kept_updates_words(restored->updated);
  return outcome;
}

}  // namespace

// What throws on the way (a package folder that cannot be listed, memory)
// ends the job with what had changed by then.
Outcome install(const Work& work, const std::string& gender, bool backup) {
  bool changed = false;
  try {
    return install_steps(work, gender, backup, changed);
  } catch (const std::exception& error) {
    return failure(work.game, std::string("Сбой движка: ") + error.what(), changed);
  }
}

Outcome uninstall(const Work& work) {
  bool changed = false;
  try {
    return uninstall_steps(work, changed);
  } catch (const std::exception& error) {
    return failure(work.game, std::string("Сбой движка: ") + error.what(), changed);
  }
}

}  // namespace file_engine
