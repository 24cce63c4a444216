// The file engine on a game folder with a Cyrillic name: killed at every
// file operation of an installation and of a removal (a large file among
// them, so also part-way through a file), every game file is the original
// or the translation's at every crash, and the next removal puts the
// folder back byte for byte; and the failures a player can meet (a file
// read-only, held by another program, a full disk, no rights) are told in
// words with the file and nothing lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_job.h"
#include "journal.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/sha256.h"
#include "platform/temp_files.h"
#include "support/event_sinks.h"
#include "support/job_folders.h"
#include "support/test_folder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace installer {
namespace {

namespace fs = std::filesystem;
using test_support::job_folders;
using Tree = std::map<std::string, std::string>;

fs::path u8(const char8_t* text) { return fs::path(std::u8string(text)); }

// Every file operation natively; under Wine, where every start of the
// engine costs a tenth of a second, every third.
#if defined(_WIN32)
constexpr int kCrashStride = 3;
#else
constexpr int kCrashStride = 1;
#endif

Tree tree(const fs::path& folder) {
  Tree files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = platform::path_text(fs::relative(entry.path(), folder).generic_u8string());
    if (!entry.is_regular_file()) {
      files[name] = "<folder>";
      continue;
    }
    const auto bytes = platform::read_file(entry.path());
    EXPECT_TRUE(bytes) << name << ": " << bytes.error();
    files[name] = bytes.value_or("");
  }
  return files;
}

// Equal trees, or the first file in which they differ.
testing::AssertionResult same_tree(const Tree& actual, const Tree& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return testing::AssertionFailure() << name << " is missing";
    if (found->second != bytes) return testing::AssertionFailure() << name << " differs";
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) return testing::AssertionFailure() << name << " is extra";
  }
  return testing::AssertionSuccess();
}

void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platform::write_file(file, bytes)) << platform::path_text(file);
}

// Bytes that differ from file to file and from original to translation.
std::string filler(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>((i * 7) % 251));
  return bytes;
}

// The environment of the engines this process starts.
void set_variable(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

// A package of its own beside copies of the engine (and of its build with
// crash points), and a game folder named in Cyrillic.
class FileEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    jobs_before_ = job_folders();
    const fs::path engines = root_.path() / "engine";
    fs::create_directories(engines);
    fs::copy_file(fs::current_path() / FILE_ENGINE, engines / fs::path(FILE_ENGINE).filename());
    fs::copy_file(fs::current_path() / CRASH_ENGINE, engines / fs::path(CRASH_ENGINE).filename());
    engine_ = platform::path_text(engines / fs::path(FILE_ENGINE).filename());
    crash_engine_ = platform::path_text(engines / fs::path(CRASH_ENGINE).filename());

    const fs::path package = root_.path() / "package";
    put(package / "package.json",
        R"({"title": "Тест", "version": "2.0", "genders": ["masculine", "feminine"],
            "game": {"validationFiles": ["bin/Game.exe", "data/core.pak"]}})");
    const fs::path common = package / "translation" / "common";
    translation_["data/text/ui.txt"] = "Интерфейс по-русски\n";
    translation_["data/text/new/credits.txt"] = "Титры\n";
    translation_[platform::path_text(u8(u8"data/шрифты/main.fnt"))] = filler(3000, 'f');
    translation_["data/video/intro.bik"] = filler(large_size_, 'v');
    for (const auto& [relative, bytes] : translation_) put(common / platform::to_path(relative), bytes);
    translation_["data/text/dialogues.txt"] = "Она сказала\n";
    put(package / "translation" / "feminine" / "data/text/dialogues.txt", translation_["data/text/dialogues.txt"]);
    put(package / "translation" / "masculine" / "data/text/dialogues.txt", "Он сказал\n");

    put(game_ / "bin/Game.exe", "MZ game");
    put(game_ / "data/core.pak", filler(500, 'c'));
    put(game_ / "data/text/ui.txt", "Interface\n");
    put(game_ / "data/text/dialogues.txt", "They said\n");
    put(game_ / u8(u8"data/шрифты/main.fnt"), filler(2000, 'F'));
    put(game_ / "data/video/intro.bik", filler(large_size_, 'V'));
    put(game_ / "data/settings.cfg", "volume=5\n");
    pristine_ = tree(game_);
  }
  void TearDown() override {
    set_variable("LUMETRA_ENGINE_CRASH_AT", "");
    set_variable("LUMETRA_ENGINE_STEP_DELAY_MS", "");
    // Every crashed job leaves its folder; this test's are of no further use.
    std::error_code ignored;
    for (const auto& folder : job_folders()) {
      if (!jobs_before_.contains(folder)) fs::remove_all(folder, ignored);
    }
  }

  std::expected<EngineResult, std::string> job(const std::string& engine, const std::string& operation,
                                               const std::string& gender = "", bool backup = true) {
    EngineRequest request{engine, operation, platform::path_text(game_), gender, backup, operation == "uninstall"};
    request.pacing.poll_interval = std::chrono::milliseconds(2);
    return run_engine_job(sink_, request);
  }

  EngineResult run(const std::string& operation, const std::string& gender = "", bool backup = true) {
    auto result = job(engine_, operation, gender, backup);
    EXPECT_TRUE(result) << result.error();
    return result.value_or(EngineResult{});
  }

  // The crash build, ended at its n-th file operation: whether it ended
  // there (rather than finishing first).
  bool crashed_at(int n, const std::string& operation, const std::string& gender) {
    set_variable("LUMETRA_ENGINE_CRASH_AT", std::to_string(n));
    const auto result = job(crash_engine_, operation, gender, true);
    set_variable("LUMETRA_ENGINE_CRASH_AT", "");
    if (result) {
      EXPECT_EQ(result->status, "success") << n << ": " << result->message;
    }
    return !result;
  }

  // Every file of the game is the original or the translation's: never
  // missing when it was there, never half-written.
  void expect_whole_files(const std::string& when) {
    const Tree now = tree(game_);
    for (const auto& [name, bytes] : pristine_) {
      if (name.starts_with(".RUSIK")) continue;
      const auto found = now.find(name);
      ASSERT_NE(found, now.end()) << when << ": " << name << " is missing";
      const auto translated = translation_.find(name);
      if (found->second != bytes && found->second != earlier_[name]) {
        ASSERT_NE(translated, translation_.end()) << when << ": " << name << " changed";
        ASSERT_TRUE(found->second == translated->second) << when << ": " << name << " is half-written";
      }
    }
    for (const auto& [name, bytes] : now) {
      if (name.starts_with(".RUSIK") || pristine_.contains(name) || bytes == "<folder>") continue;
      const auto translated = translation_.find(name);
      ASSERT_NE(translated, translation_.end()) << when << ": " << name << " appeared";
      ASSERT_TRUE(bytes == translated->second) << when << ": " << name << " is half-written";
    }
  }

  // The game's own files, without the engine's ".RUSIK".
  Tree game_files() const {
    Tree files = tree(game_);
    std::erase_if(files, [](const auto& file) { return file.first.starts_with(".RUSIK"); });
    return files;
  }

  bool fully_translated() const {
    const Tree now = game_files();
    return std::all_of(translation_.begin(), translation_.end(), [&](const auto& file) {
      const auto found = now.find(file.first);
      return found != now.end() && found->second == file.second;
    });
  }

  // `untouched`: the game's files as the interrupted run found them; once
  // they differ, the next inspection must tell an installation, and a
  // half-changed one unless every translation file is in place.
  void expect_removal_restores(const std::string& when, const Tree& untouched) {
    const EngineResult inspected = run("inspect");
    EXPECT_EQ(inspected.status, "success") << when;
    // (A run killed after the journal went, while it removed the rest of
    // ".RUSIK", has already put back every file.)
    if (game_files() != untouched && game_files() != pristine_) {
      EXPECT_NE(inspected.installed_version, "") << when;
      if (!fully_translated()) {
        EXPECT_NE(inspected.warning, "") << when << ": an interrupted run reads as half-changed";
      }
    }
    run("uninstall");
    ASSERT_TRUE(same_tree(tree(game_), pristine_)) << when;
  }

  void reset_game(const Tree& to) {
    fs::remove_all(game_);
    for (const auto& [name, bytes] : to) {
      if (bytes == "<folder>") {
        fs::create_directories(game_ / platform::to_path(name));
      } else {
        put(game_ / platform::to_path(name), bytes);
      }
    }
  }

  test_support::TestFolder root_{"file-engine"};
  const fs::path game_ = root_.path() / u8(u8"Игры") / u8(u8"Моя игра");
  // Larger than the engine's copy chunk (4 MiB on Linux, 1 MiB on Windows),
  // so crash points fall inside it.
  const std::size_t large_size_ = std::size_t{9} << 20U;
  std::set<fs::path> jobs_before_;
  std::string engine_;
  std::string crash_engine_;
  Tree translation_;
  Tree earlier_;  // what an earlier installation left, also whole
  Tree pristine_;
  test_support::RecordingEvents sink_;
};

TEST_F(FileEngine, InstallsAndRemovesInACyrillicFolderByteForByte) {
  const EngineResult installed = run("install", "feminine");
  ASSERT_EQ(installed.status, "success") << installed.message;
  EXPECT_EQ(installed.path, platform::path_text(game_));
  const Tree now = tree(game_);
  for (const auto& [name, bytes] : translation_) EXPECT_TRUE(now.at(name) == bytes) << name;
  const EngineResult inspected = run("inspect");
  EXPECT_EQ(inspected.installed_version, "2.0");
  EXPECT_EQ(inspected.warning, "");
  EXPECT_EQ(inspected.missing_files, 0U);
  const EngineResult removed = run("uninstall");
  EXPECT_EQ(removed.status, "success") << removed.message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
}

// What the game does to the installed translation before the player runs
// the installer again, and what must come of it.
struct GameUpdate {
  const char* name;
  bool backup;
  Tree updated;                   // files the game wrote since, relative to the game folder
  std::vector<std::string> gone;  // files it deleted
  std::uint32_t missing;          // what inspection counts as missing
  bool reinstalled;               // tried with a reinstallation too
};

// The game folder after the removal: the originals, with every file the
// game itself changed as the game left it.
Tree after_update(Tree expected, const GameUpdate& update) {
  for (const auto& [name, bytes] : update.updated) {
    expected[name] = bytes;
    for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path()) {
      expected.try_emplace(folder.generic_string(), "<folder>");
    }
  }
  return expected;
}

std::string update_words(std::size_t count) {
  return "Файлы, которые игра обновила после установки перевода, оставлены как есть: " + std::to_string(count);
}

// A file the game updated after the installation (Steam or GOG Galaxy
// patching the game) is the game's: inspection tells it apart from a
// missing file, and the removal and the reinstallation keep it and say so.
TEST_F(FileEngine, AFileTheGameUpdatedIsKeptByTheRemovalAndTheReinstall) {
  const std::vector<GameUpdate> cases{
      {"a replaced file and an added one patched",
       true,
       {{"data/text/ui.txt", "Interface 1.1\n"}, {"data/text/new/credits.txt", "Credits 1.1\n"}},
       {},
       0,
       true},
      {"a patch of the same size",
       true,
       {{"data/text/ui.txt", std::string(translation_.at("data/text/ui.txt").size(), 'x')}},
       {},
       0,
       false},
      {"a file replaced without a copy patched", false, {{"data/text/dialogues.txt", "They said 1.1\n"}}, {}, 0, true},
      {"a file deleted, not patched", true, {}, {"data/text/new/credits.txt"}, 1, false},
  };
  const Tree pristine = pristine_;
  for (const GameUpdate& update : cases) {
    for (const bool reinstall : {false, true}) {
      if (reinstall && !update.reinstalled) continue;
      const std::string when = std::string(update.name) + (reinstall ? ", reinstalled" : ", removed");
      reset_game(pristine);
      ASSERT_EQ(run("install", "feminine", update.backup).status, "success") << when;
      for (const auto& [name, bytes] : update.updated) put(game_ / platform::to_path(name), bytes);
      for (const auto& name : update.gone) fs::remove(game_ / platform::to_path(name));
      const EngineResult inspected = run("inspect");
      EXPECT_EQ(inspected.missing_files, update.missing) << when;
      EXPECT_EQ(inspected.warning, update.updated.empty() ? ""
                                                          : "Игра обновила файлы перевода после его установки: " +
                                                                std::to_string(update.updated.size()))
          << when;
      Tree expected = after_update(pristine, update);
      if (reinstall) {
        const EngineResult installed = run("install", "feminine", update.backup);
        ASSERT_EQ(installed.status, "success") << when << ": " << installed.message;
        EXPECT_EQ(installed.warning, update.updated.empty() ? "" : update_words(update.updated.size())) << when;
        EXPECT_TRUE(fully_translated()) << when;
        EXPECT_EQ(run("inspect").warning, "") << when;
      }
      // Without a copy the game's files hold the translation for good; the
      // reinstall replaced the updated ones too (with a copy on, it kept
      // the game's new version, which the removal puts back).
      std::uint32_t unrestorable = 0;
      if (!update.backup) {
        for (const auto& [name, bytes] : translation_) {
          if (!pristine.contains(name) || (!reinstall && update.updated.contains(name))) continue;
          expected[name] = bytes;
          ++unrestorable;
        }
      }
      const EngineResult removed = run("uninstall");
      ASSERT_EQ(removed.status, "success") << when << ": " << removed.message;
      EXPECT_EQ(removed.warning, reinstall || update.updated.empty() ? "" : update_words(update.updated.size()))
          << when;
      EXPECT_EQ(removed.unrestorable_count, unrestorable) << when;
      EXPECT_TRUE(same_tree(tree(game_), expected)) << when;
      EXPECT_FALSE(fs::exists(game_ / ".RUSIK")) << when;
    }
  }
}

// The journal's lines rewritten: `change` gets each line's fields without
// the checksum and returns the new ones (none drops the line).
using LineChange = std::function<std::optional<std::vector<std::string>>(std::vector<std::string>)>;

std::string rewritten(const std::string& journal, const LineChange& change) {
  std::string out;
  std::size_t start = 0;
  while (start < journal.size()) {
    const std::size_t end = journal.find('\n', start);
    const std::string line = journal.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    fields.pop_back();
    const auto changed = change(fields);
    if (!changed) continue;
    std::string body;
    for (const std::string& field : *changed) body += (body.empty() && &field == &changed->front() ? "" : "\t") + field;
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08x", file_engine::crc32(body));
    out += body + '\t' + sum + '\n';
  }
  return out;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

struct JournalCase {
  const char* name;
  std::function<std::string(const std::string&)> journal;  // from the installation's
  const char* refusal;                                     // empty: it is read
};

// A journal the engine cannot trust is never a reason to lose a backup:
// removal, reinstallation and inspection refuse, name the cause and leave
// ".RUSIK" byte for byte; one it can read, whatever wrote it and with
// either line end, restores the folder.
TEST_F(FileEngine, AJournalIsReadWithEitherLineEndOrRefusedWithEveryBackupKept) {
  const auto newer = "Перевод в этой папке установлен более новой версией установщика. Удалите его с ее помощью";
  const auto damaged = "Журнал установки перевода .RUSIK/journal.log поврежден: по нему нельзя восстановить файлы игры";
  const std::vector<JournalCase> cases{
      {"CR LF line ends", [](const std::string& text) { return crlf(text); }, ""},
      {"written before the header",
       [](const std::string& text) {
         // Today's players' journals: no header, no size, no digest of an unlisted file.
         return rewritten(text, [](std::vector<std::string> fields) -> std::optional<std::vector<std::string>> {
           if (fields[0] == "lumetra-journal") return std::nullopt;
           if (fields.size() == 4) return std::vector<std::string>{fields[0], fields[1], ""};
           return fields;
         });
       },
       ""},
      {"a torn last line", [](const std::string& text) { return text + "add\tdata/ext"; }, ""},
      {"a newer engine's entry last",
       [](const std::string& text) {
         return text + rewritten("rename\tdata/a\tdata/b\t00000000\n", [](auto fields) { return fields; });
       },
       newer},
      {"a newer version",
       [](const std::string& text) {
         return rewritten(text, [](std::vector<std::string> fields) {
           if (fields[0] == "lumetra-journal") fields[1] = "3";
           return fields;
         });
       },
       newer},
      {"a line changed in the middle",
       [](const std::string& text) {
         std::string changed = text;
         changed[text.find("\nadd\t") + 6] ^= 0x01;
         return changed;
       },
       damaged},
      {"no line at all", [](const std::string&) { return std::string(); }, damaged},
  };
  ASSERT_EQ(run("install", "feminine").status, "success");
  const Tree installed = tree(game_);
  const std::string journal = installed.at(".RUSIK/journal.log");
  bool tried_all = false;
  for (const JournalCase& c : cases) {
    reset_game(installed);
    put(game_ / ".RUSIK/journal.log", c.journal(journal));
    const Tree before = tree(game_);
    if (std::string(c.refusal).empty()) {
      const EngineResult removed = run("uninstall");
      EXPECT_EQ(removed.status, "success") << c.name << ": " << removed.message;
      EXPECT_TRUE(same_tree(tree(game_), pristine_)) << c.name;
      continue;
    }
    // The three operations read the journal alike: each is tried once,
    // and the removal on every case.
    if (!tried_all) {
      EXPECT_NE(run("inspect").warning.find(c.refusal), std::string::npos) << c.name;
    }
    for (const char* operation : {"uninstall", "install"}) {
      if (tried_all && operation == std::string("install")) continue;
      const EngineResult refused = run(operation, "feminine");
      EXPECT_EQ(refused.status, "error") << c.name << ", " << operation;
      EXPECT_EQ(refused.changes, "none") << c.name << ", " << operation;
      EXPECT_NE(refused.message.find(std::string(c.refusal) +
                                     ". Файлы игры не изменены, копии оригиналов сохранены в папке .RUSIK"),
                std::string::npos)
          << c.name << ", " << operation << ": " << refused.message;
      EXPECT_TRUE(same_tree(tree(game_), before)) << c.name << ", " << operation;
    }
    tried_all = true;
  }
}

// A path that is a file in one place and a folder in another (in the
// game folder, or in two layers of the package) is found when planning,
// said with the path, and nothing changes.
TEST_F(FileEngine, AFileWhereAFolderIsNeededStopsThePlanBeforeAnyChange) {
  struct Clash {
    const char* name;
    std::function<void()> make;
    std::string words;
  };
  const fs::path package = root_.path() / "package/translation";
  const std::vector<Clash> cases{
      {"a game file where the package needs a folder", [&] { put(game_ / "data/text/new", "patch notes"); },
       "В папке игры «data/text/new» — файл, а переводу нужна папка с этим именем"},
      {"a game folder where the package has a file",
       [&] { fs::create_directories(game_ / "data/text/new/credits.txt/mods"); },
       "В папке игры «data/text/new/credits.txt» — папка, а перевод ставит на ее место файл"},
      {"a file in one layer, a folder in the other", [&] { put(package / "feminine/data/text/new", "x"); },
       "В пакете перевода «data/text/new» — и файл, и папка"},
  };
  const Tree pristine = pristine_;
  for (const Clash& c : cases) {
    reset_game(pristine);
    fs::remove(package / "feminine/data/text/new");
    c.make();
    const Tree before = tree(game_);
    const EngineResult result = run("install", "feminine");
    EXPECT_EQ(result.status, "error") << c.name;
    EXPECT_EQ(result.changes, "none") << c.name;
    EXPECT_EQ(result.message, c.words + ". Файлы игры не изменены") << c.name;
    EXPECT_TRUE(same_tree(tree(game_), before)) << c.name;
  }
  fs::remove(package / "feminine/data/text/new");
}

// An update removed the folder that held a replaced file: the removal makes
// it again and puts the original back.
TEST_F(FileEngine, TheRemovalMakesAgainAFolderTheGameRemoved) {
  ASSERT_EQ(run("install", "feminine").status, "success");
  fs::remove_all(game_ / u8(u8"data/шрифты"));
  const EngineResult removed = run("uninstall");
  EXPECT_EQ(removed.status, "success") << removed.message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
}

// A file the removal cannot put back does not stop the others: every other
// file is restored, the one left is named, and once its cause is gone the
// next removal finishes the job.
TEST_F(FileEngine, ARemovalGoesOnPastAFileItCannotRestoreAndTheNextFinishes) {
  ASSERT_EQ(run("install", "feminine").status, "success");
  const fs::path stuck = game_ / "data/text/new/credits.txt";
#if defined(_WIN32)
  HANDLE held = CreateFileW(stuck.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto release = [&] { CloseHandle(held); };
#else
  const std::string name = platform::path_text(stuck);
  if (std::system(("chattr +i '" + name + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the immutable flag cannot be set here";
  }
  const auto release = [&] { std::system(("chattr -i '" + name + "'").c_str()); };
#endif
  // One file at a time, the stuck one first (added files go first).
  set_variable("LUMETRA_ENGINE_STEP_DELAY_MS", "1");
  const EngineResult stopped = run("uninstall");
  set_variable("LUMETRA_ENGINE_STEP_DELAY_MS", "");
  release();
  EXPECT_EQ(stopped.status, "error");
  EXPECT_NE(stopped.message.find("«data/text/new/credits.txt»"), std::string::npos) << stopped.message;
  EXPECT_NE(stopped.message.find("Повторите удаление: файлы игры сохранены"), std::string::npos) << stopped.message;
  // Everything else is the game's own again.
  Tree expected = pristine_;
  expected["data/text/new"] = "<folder>";
  expected["data/text/new/credits.txt"] = translation_.at("data/text/new/credits.txt");
  Tree now = game_files();
  EXPECT_TRUE(same_tree(now, expected));
  EXPECT_NE(run("inspect").warning, "");
  const EngineResult finished = run("uninstall");
  EXPECT_EQ(finished.status, "success") << finished.message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
}

// The journal names the size and SHA-256 of every file as it was placed,
// a 9 MiB one (read in several pieces) included: the digest the engine
// takes while it copies is the digest of the whole file.
TEST_F(FileEngine, TheJournalNamesTheDigestOfEveryPlacedFile) {
  ASSERT_EQ(run("install", "feminine").status, "success");
  const auto bytes = platform::read_file(game_ / ".RUSIK/journal.log");
  ASSERT_TRUE(bytes);
  const auto journal = file_engine::decode_journal(*bytes);
  ASSERT_TRUE(journal);
  const auto record = file_engine::read_record(journal->entries);
  ASSERT_TRUE(record);
  ASSERT_FALSE(record->placed.empty());
  EXPECT_TRUE(record->placed.contains("data/video/intro.bik"));
  for (const auto& [relative, placed] : record->placed) {
    const auto placed_bytes = platform::read_file(game_ / fs::path(std::u8string(relative.begin(), relative.end())));
    ASSERT_TRUE(placed_bytes) << relative;
    const auto digest = platform::sha256(*placed_bytes);
    ASSERT_TRUE(digest) << relative;
    EXPECT_EQ(placed.sha256, payload::digest_hex(*digest)) << relative;
    EXPECT_EQ(placed.size, placed_bytes->size()) << relative;
  }
}

#if !defined(_WIN32)
// A subfolder of the game on another file system (a tmpfs mounted there,
// as a player mounts a second disk): every move into it and out of it is a
// durable copy, and the removal puts the folder back byte for byte.
TEST_F(FileEngine, ASubfolderOnAnotherFileSystemIsInstalledAndRestored) {
  const fs::path video = game_ / "data/video";
  const std::string original = platform::read_file(video / "intro.bik").value();
  if (std::system(("mount -t tmpfs -o size=64m tmpfs '" + platform::path_text(video) + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { std::system(("umount '" + folder + "'").c_str()); }
  } unmount{platform::path_text(video)};
  put(video / "intro.bik", original);
  // Modes travel with the copies: the package's file placed across, the
  // original copied aside and back.
  const fs::path packaged = root_.path() / "package/translation/common/data/video/intro.bik";
  fs::permissions(packaged, fs::perms(0755));
  fs::permissions(video / "intro.bik", fs::perms(0751));
  const EngineResult installed = run("install", "feminine");
  fs::permissions(packaged, fs::perms(0644));
  ASSERT_EQ(installed.status, "success") << installed.message;
  EXPECT_TRUE(fully_translated());
  EXPECT_EQ(fs::status(video / "intro.bik").permissions(), fs::perms(0755));
  EXPECT_EQ(run("inspect").missing_files, 0U);
  const EngineResult removed = run("uninstall");
  EXPECT_EQ(removed.status, "success") << removed.message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
  EXPECT_EQ(fs::status(video / "intro.bik").permissions(), fs::perms(0751));
}

// A launcher script the translation replaces or adds stays executable,
// with the package file's mode made writable by its owner (archives often
// hold files read-only, and a read-only placed file would stop the next
// reinstall or removal); an original comes back with its own mode.
TEST_F(FileEngine, ModesAreKept) {
  struct Case {
    const char* file;
    fs::perms packaged;
    std::optional<fs::perms> original;  // none: the translation adds it
    fs::perms placed;
  };
  const std::vector<Case> cases{
      {"bin/start.sh", fs::perms(0755), std::nullopt, fs::perms(0755)},
      {"bin/setup.sh", fs::perms(0750), fs::perms(0700), fs::perms(0750)},
      {"bin/launch.sh", fs::perms(0555), fs::perms(0751), fs::perms(0755)},
      {"data/readme.txt", fs::perms(0444), std::nullopt, fs::perms(0644)},
  };
  const fs::path common = root_.path() / "package/translation/common";
  for (const Case& c : cases) {
    put(common / c.file, std::string("#!/bin/sh\n# ") + c.file + "\n");
    fs::permissions(common / c.file, c.packaged);
    if (c.original) {
      put(game_ / c.file, "#!/bin/sh\necho original\n");
      fs::permissions(game_ / c.file, *c.original);
    }
  }
  const auto mode = [&](const char* file) { return fs::status(game_ / file).permissions(); };
  for (const bool backup : {true, false}) {
    for (const char* pass : {"install", "reinstall"}) {
      const EngineResult installed = run("install", "feminine", backup);
      ASSERT_EQ(installed.status, "success") << pass << " " << backup << ": " << installed.message;
      for (const Case& c : cases) EXPECT_EQ(mode(c.file), c.placed) << c.file << " " << pass << " " << backup;
    }
    const EngineResult removed = run("uninstall");
    ASSERT_EQ(removed.status, "success") << backup << ": " << removed.message;
    for (const Case& c : cases) {
      if (!c.original) {
        EXPECT_FALSE(fs::exists(game_ / c.file)) << c.file << " " << backup;
      } else if (backup) {
        EXPECT_EQ(mode(c.file), *c.original) << c.file;
      }
    }
  }
}
#endif

// A link at `link` to the folder or file `target`, as a player (or a
// mod manager) leaves one: a symbolic link; false where none can be made.
bool make_link(const fs::path& link, const fs::path& target, bool folder) {
#if defined(_WIN32)
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Wine's CreateSymbolicLinkW answers success and makes nothing.
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0 &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::error_code error;
  if (folder) {
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
#endif
}

// One file spelled two ways in two layers of the package is one file
// where the game's volume ignores case (every Windows disk; a casefolded
// folder on Linux): the later layer wins, the original is kept once, and
// the removal puts it back.
TEST_F(FileEngine, TwoSpellingsOfOneFileAreOneFileWhereTheVolumeIgnoresCase) {
  fs::path game = game_;
#if !defined(_WIN32)
  const fs::path disk = root_.path() / "folded";
  fs::create_directories(disk);
  if (std::system(
          ("mount -t tmpfs -o size=64m,casefold=utf8 tmpfs '" + platform::path_text(disk) + "' 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "no casefolded tmpfs can be mounted here";
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { std::system(("umount '" + folder + "'").c_str()); }
  } unmount{platform::path_text(disk)};
  game = disk / u8(u8"Моя игра");
  fs::create_directories(game);
  ASSERT_EQ(std::system(("chattr +F '" + platform::path_text(game) + "'").c_str()), 0);
  for (const auto& [name, bytes] : pristine_) {
    if (bytes != "<folder>") put(game / platform::to_path(name), bytes);
  }
#endif
  const Tree pristine = tree(game);
  put(root_.path() / "package/translation/feminine/Data/Text/UI.txt", "Интерфейс для героини\n");
  const auto job_on = [&](const std::string& operation) {
    EngineRequest request{engine_, operation, platform::path_text(game), "feminine", true, operation == "uninstall"};
    request.pacing.poll_interval = std::chrono::milliseconds(2);
    const auto result = run_engine_job(sink_, request);
    EXPECT_TRUE(result) << result.error();
    return result.value_or(EngineResult{});
  };
  const EngineResult installed = job_on("install");
  ASSERT_EQ(installed.status, "success") << installed.message;
  EXPECT_EQ(platform::read_file(game / "data/text/ui.txt").value_or(""), "Интерфейс для героини\n");
  // One copy of the original, the original's bytes.
  std::vector<std::string> kept;
  for (const auto& [name, bytes] : tree(game / ".RUSIK/backup")) {
    if (bytes == "Interface\n") kept.push_back(name);
  }
  EXPECT_EQ(kept.size(), 1U);
  const EngineResult removed = job_on("uninstall");
  EXPECT_EQ(removed.status, "success") << removed.message;
  EXPECT_TRUE(same_tree(tree(game), pristine));
  fs::remove_all(root_.path() / "package/translation/feminine/Data");
}

// The game folder is the boundary: a link in it that leads elsewhere (a
// folder moved to another disk and linked back, a file linked in) is never
// followed. The install refuses it when planning; a link planted after
// the install stops the file behind it, not the removal of the others;
// and the engine's own clean-up of ".RUSIK" removes a link there as a link.
TEST_F(FileEngine, ALinkLeadingOutOfTheGameFolderIsNeverFollowed) {
  const fs::path elsewhere = root_.path() / u8(u8"Другой-диск");
  put(elsewhere / "video/intro.bik", "the player's other video");
  put(elsewhere / "new/credits.txt", translation_.at("data/text/new/credits.txt"));
  put(elsewhere / "notes.txt", "the player's notes");
  const Tree outside = tree(elsewhere);
  const Tree pristine = pristine_;
  struct LinkCase {
    const char* name;
    std::string link;  // in the game folder
    fs::path target;
    bool folder;
  };
  for (const LinkCase& c :
       std::vector<LinkCase>{{"a linked folder", "data/video", elsewhere / "video", true},
                             {"a linked file", "data/text/ui.txt", elsewhere / "notes.txt", false}}) {
    reset_game(pristine);
    fs::remove_all(game_ / platform::to_path(c.link));
    if (!make_link(game_ / platform::to_path(c.link), c.target, c.folder)) GTEST_SKIP() << "no link can be made here";
    const EngineResult refused = run("install", "feminine");
    EXPECT_EQ(refused.status, "error") << c.name;
    EXPECT_EQ(refused.changes, "none") << c.name;
    EXPECT_EQ(refused.message, "«" + c.link +
                                   "» в папке игры — ссылка на другое место: перевод меняет только файлы в самой "
                                   "папке игры. Файлы игры не изменены")
        << c.name;
    EXPECT_FALSE(fs::exists(game_ / ".RUSIK")) << c.name;
    EXPECT_TRUE(same_tree(tree(elsewhere), outside)) << c.name;
  }

  // After the install: the folder the translation made becomes a link to
  // a folder holding the very same file, and ".RUSIK" gets links too.
  reset_game(pristine);
  ASSERT_EQ(run("install", "feminine").status, "success");
  fs::remove_all(game_ / "data/text/new");
  ASSERT_TRUE(make_link(game_ / "data/text/new", elsewhere / "new", true));
  ASSERT_TRUE(make_link(game_ / ".RUSIK/backup/outside", elsewhere, true));
  ASSERT_TRUE(make_link(game_ / ".RUSIK/notes.txt", elsewhere / "notes.txt", false));
  const EngineResult stopped = run("uninstall");
  EXPECT_EQ(stopped.status, "error");
  EXPECT_NE(stopped.message.find("«data/text/new» в папке игры — ссылка на другое место"), std::string::npos)
      << stopped.message;
  EXPECT_TRUE(same_tree(tree(elsewhere), outside));
  // Everything else is back; once the link is gone the removal finishes.
  EXPECT_EQ(platform::read_file(game_ / "data/text/ui.txt").value_or(""), pristine_.at("data/text/ui.txt"));
  fs::remove(game_ / "data/text/new");
  const EngineResult removed = run("uninstall");
  EXPECT_EQ(removed.status, "success") << removed.message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
  EXPECT_TRUE(same_tree(tree(elsewhere), outside));
}

TEST_F(FileEngine, ADamagedListOfFilesStopsTheInstallBeforeAnyChange) {
  put(root_.path() / "package/translation/files.sha256", "not a digest  common/data/text/ui.txt\n");
  const EngineResult result = run("install", "feminine");
  EXPECT_EQ(result.status, "error");
  EXPECT_EQ(result.changes, "none");
  EXPECT_NE(result.message.find("translation/files.sha256 поврежден: строка 1"), std::string::npos) << result.message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
}

// The journal holds all a removal needs: a worker copied away from its
// package removes the translation all the same.
TEST_F(FileEngine, ARemovalWorkerApartFromItsPackageRestoresTheFolder) {
  ASSERT_EQ(run("install", "feminine").status, "success");
  const fs::path alone = root_.path() / "alone";
  fs::create_directories(alone);
  const fs::path worker = alone / "worker-uninstall.exe";
  fs::copy_file(platform::to_path(engine_), worker);
  const auto removed = job(platform::path_text(worker), "uninstall");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->status, "success") << removed->message;
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
}

TEST_F(FileEngine, KilledAtAnyPointOfAnInstallTheNextRemovalRestoresTheFolder) {
  int n = 1;
  for (; n < 400 && crashed_at(n, "install", "feminine"); n += kCrashStride) {
    const std::string when = "install killed at operation " + std::to_string(n);
    expect_whole_files(when);
    expect_removal_restores(when, pristine_);
  }
  EXPECT_GT(n, 10) << "the crash points were not reached";
  EXPECT_LT(n, 400) << "the installation never finished";
}

TEST_F(FileEngine, KilledAtAnyPointTheNextInstallCompletes) {
  // Over an earlier installation of the other variant, so the restore of
  // the earlier one is interrupted too.
  ASSERT_EQ(run("install", "masculine").status, "success");
  const Tree masculine = tree(game_);
  earlier_["data/text/dialogues.txt"] = masculine.at("data/text/dialogues.txt");
  int n = 1;
  for (; n < 400 && crashed_at(n, "install", "feminine"); n += kCrashStride) {
    const std::string when = "reinstall killed at operation " + std::to_string(n);
    expect_whole_files(when);
    const EngineResult installed = run("install", "feminine");
    ASSERT_EQ(installed.status, "success") << when << ": " << installed.message;
    const Tree now = tree(game_);
    for (const auto& [name, bytes] : translation_) ASSERT_TRUE(now.at(name) == bytes) << when << ": " << name;
    EXPECT_EQ(run("inspect").warning, "") << when;
    run("uninstall");
    ASSERT_TRUE(same_tree(tree(game_), pristine_)) << when;
    reset_game(masculine);
  }
  EXPECT_GT(n, 10);
  EXPECT_LT(n, 400);
}

TEST_F(FileEngine, KilledAtAnyPointOfARemovalTheNextRemovalFinishesIt) {
  ASSERT_EQ(run("install", "feminine").status, "success");
  const Tree installed = tree(game_);
  const Tree installed_files = game_files();
  int n = 1;
  for (; n < 400 && crashed_at(n, "uninstall", ""); n += kCrashStride) {
    const std::string when = "removal killed at operation " + std::to_string(n);
    expect_whole_files(when);
    expect_removal_restores(when, installed_files);
    reset_game(installed);
  }
  EXPECT_GT(n, 3);
  EXPECT_LT(n, 400);
}

struct FailureCase {
  const char* name;
  std::string file;  // relative to the game folder
  const char* words;
};

// What the failed installation said and that nothing was lost.
void expect_told(const EngineResult& result, const std::string& file, const char* words) {
  EXPECT_EQ(result.status, "error");
  EXPECT_NE(result.message.find("«" + file + "»"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find(words), std::string::npos) << result.message;
}

TEST_F(FileEngine, AReadOnlyFileIsToldAndNothingChanges) {
  const fs::path file = game_ / "data/text/ui.txt";
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  pristine_ = tree(game_);
  const EngineResult result = run("install", "feminine");
  expect_told(result, "data/text/ui.txt", "только для чтения");
  EXPECT_EQ(result.changes, "none");
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#if defined(_WIN32)
// Another program holds the file with no sharing, as a running game does.
TEST_F(FileEngine, AFileHeldByAnotherProgramIsToldAndNothingChanges) {
  const fs::path file = game_ / "data/text/dialogues.txt";
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const EngineResult result = run("install", "feminine");
  CloseHandle(held);
  expect_told(result, "data/text/dialogues.txt", "занят другой программой. Закройте игру и ее лаунчер");
  EXPECT_EQ(result.changes, "none");
  EXPECT_TRUE(same_tree(tree(game_), pristine_));
}

// The running game holds a translated file: inspection still tells the
// installation as it is, and counts that file neither missing nor updated.
TEST_F(FileEngine, AFileHeldByTheRunningGameLeavesTheInspectionWhole) {
  ASSERT_EQ(run("install", "feminine").status, "success");
  const fs::path file = game_ / "data/text/ui.txt";
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const EngineResult inspected = run("inspect");
  CloseHandle(held);
  EXPECT_EQ(inspected.status, "success") << inspected.message;
  EXPECT_EQ(inspected.installed_version, "2.0");
  EXPECT_EQ(inspected.missing_files, 0U);
  EXPECT_EQ(inspected.warning, "");
}
#else
// A file no one may change, not even the superuser (the immutable flag of
// ext4): refused part-way, told, and the next removal restores the folder.
TEST_F(FileEngine, AFileWithoutRightsIsToldAndTheFolderStaysRestorable) {
  const std::string file = platform::path_text(game_ / u8(u8"data/шрифты/main.fnt"));
  if (std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the immutable flag cannot be set here";
  }
  const EngineResult result = run("install", "feminine");
  std::system(("chattr -i '" + file + "'").c_str());
  expect_told(result, platform::path_text(u8(u8"data/шрифты/main.fnt")), "Нет прав на изменение файла");
  EXPECT_NE(result.changes, "none");
  expect_whole_files("after the refusal");
  run("uninstall");
  EXPECT_TRUE(same_tree(tree(game_), pristine_));

  // Without a copy, the files replaced before the stop are named: their
  // originals are gone for good.
  ASSERT_EQ(std::system(("chattr +i '" + file + "'").c_str()), 0);
  const EngineResult without_copy = run("install", "feminine", false);
  std::system(("chattr -i '" + file + "'").c_str());
  EXPECT_EQ(without_copy.status, "error");
  const std::string lost = "Без резервной копии заменены файлы игры, которые нельзя восстановить: «";
  const std::size_t named = without_copy.message.find(lost);
  ASSERT_NE(named, std::string::npos) << without_copy.message;
  for (const auto& [name, bytes] : translation_) {
    if (!pristine_.contains(name) || without_copy.message.find("«" + name + "»", named) == std::string::npos) continue;
    EXPECT_TRUE(platform::read_file(game_ / platform::to_path(name)).value_or("") == bytes) << name;
  }
  EXPECT_EQ(without_copy.message.find("файлы игры сохранены"), std::string::npos) << without_copy.message;
}

// A game on a disk too small for the translation (a 4 MiB tmpfs, mounted
// where the machine lets this test mount).
TEST_F(FileEngine, AFullDiskIsToldWithTheRoomNeededAndNothingChanges) {
  const fs::path disk = root_.path() / "disk";
  fs::create_directories(disk);
  if (std::system(("mount -t tmpfs -o size=4m tmpfs '" + platform::path_text(disk) + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  fs::path small_game = disk / u8(u8"Моя игра");
  fs::create_directories(small_game);
  for (const auto& [name, bytes] : pristine_) {
    if (name != "data/video/intro.bik" && bytes != "<folder>") put(small_game / platform::to_path(name), bytes);
  }
  const Tree before = tree(small_game);
  EngineRequest request{engine_, "install", platform::path_text(small_game), "feminine", true, false};
  const auto result = run_engine_job(sink_, request);
  const Tree after = tree(small_game);
  std::system(("umount '" + platform::path_text(disk) + "'").c_str());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, "error");
  EXPECT_NE(result->message.find("не хватает места для перевода: нужно еще "), std::string::npos) << result->message;
  EXPECT_EQ(result->changes, "none");
  EXPECT_TRUE(same_tree(after, before));
}

// A disk counts blocks, not bytes: 300 small files of a few bytes each take
// 300 blocks. On a disk with room for their bytes but not their blocks the
// install refuses before any change, saying how much it needs.
TEST_F(FileEngine, RoomIsCountedInTheDisksBlocks) {
  const fs::path disk = root_.path() / "disk";
  fs::create_directories(disk);
  if (std::system(("mount -t tmpfs -o size=1m tmpfs '" + platform::path_text(disk) + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { std::system(("umount '" + folder + "'").c_str()); }
  } unmount{platform::path_text(disk)};
  const fs::path common = root_.path() / "package/translation/common";
  const fs::path aside = root_.path() / "intro.bik";
  fs::rename(common / "data/video/intro.bik", aside);
  for (int i = 0; i < 300; ++i) put(common / "data/text/lines" / (std::to_string(i) + ".txt"), "строка\n");
  const fs::path small_game = disk / u8(u8"Моя игра");
  for (const auto& [name, bytes] : pristine_) {
    if (name != "data/video/intro.bik" && bytes != "<folder>") put(small_game / platform::to_path(name), bytes);
  }
  const Tree before = tree(small_game);
  EngineRequest request{engine_, "install", platform::path_text(small_game), "feminine", true, false};
  const auto result = run_engine_job(sink_, request);
  const Tree after = tree(small_game);
  fs::remove_all(common / "data/text/lines");
  fs::rename(aside, common / "data/video/intro.bik");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, "error");
  EXPECT_NE(result->message.find("не хватает места для перевода: нужно еще "), std::string::npos) << result->message;
  EXPECT_EQ(result->changes, "none");
  EXPECT_TRUE(same_tree(after, before));
}
#endif

}  // namespace
}  // namespace installer
