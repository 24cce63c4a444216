// One engine job: the shell's side of the job-folder protocol with the
// engine (request.ini, progress.log, result.ini and the exit code).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "kernel/operation_watch.h"
#include "kernel/wine.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/page_output.h"
#include "text/json.h"

namespace installer {

// How long an engine may write no new progress line without ending before
// the page offers to end it.
inline constexpr std::chrono::milliseconds kEngineSilenceLimit = std::chrono::minutes(5);

// The environment variable through which the end-to-end tests shorten the
// silence limit, in whole seconds (1 up to the limit itself).
inline constexpr std::string_view kSilenceLimitVariable = "INSTALLER_ENGINE_SILENCE_SECONDS";

// The limit for a value of kSilenceLimitVariable: the value when it reads
// as a whole number of seconds from 1 up to kEngineSilenceLimit, else the
// limit itself.
std::chrono::milliseconds engine_silence_limit(std::optional<std::string_view> variable);

// How often the job looks at progress.log and asks whether the engine has
// ended, and how long the engine may stay silent. The shell always uses
// the default poll; tests and benchmarks may not.
struct JobPacing {
  std::chrono::milliseconds poll_interval{100};
  std::chrono::milliseconds silence_limit{kEngineSilenceLimit};
};

struct EngineRequest {
  std::string engine;       // program to start (UTF-8 path text)
  std::string operation;    // "install", "uninstall" or "inspect"
  std::string game_folder;  // written unchanged as game_root
  std::string gender;       // "", "feminine" or "masculine"
  bool backup = false;
  bool removal_worker = false;  // adds the "_?={game folder}\.RUSIK" argument
  JobPacing pacing{};
  // The prefix a store names for the game, for an engine under Wine whose
  // game folder lies in no prefix, and the Wine a store keeps for the
  // prefix (with_game_prefix); none in tests.
  StoreLookups stores{};
  // The game folder's lock, which the engine holds too while it runs.
  const platform::FileLock* lock = nullptr;
  // Where the job folder is made: a packed run's own private unpack
  // folder; by default the temporary folder.
  std::optional<std::string> job_folder_base{};
  // The identity the engine had when a packed run unpacked it: it is
  // started only while its path still names that very file.
  std::optional<platform::FileIdentity> engine_identity{};
  // Told when the engine falls silent; asked whether to end it. An
  // operation's job has one; an inspection's none, and it is never offered
  // to be ended.
  OperationWatch* watch = nullptr;
};

struct EngineResult {
  std::string status;
  std::string message;
  std::string changes;
  std::string path;  // the engine's game_root
  bool valid = false;
  std::string platform;
  std::string warning;
  std::string installed_version;
  std::string gender;
  std::uint32_t unrestorable_count = 0;
  std::uint32_t missing_files = 0;

  // The page's object: status, message, changes, path, valid, platform,
  // warning, installedVersion, gender, unrestorableCount, missingFiles.
  Json to_json() const;
};

inline constexpr std::string_view kInvalidParameters = "Недопустимые параметры установки";
inline constexpr std::string_view kTempFolderUnavailable = "Не удалось подготовить временную папку";
inline constexpr std::string_view kInvalidGameFolder = "Недопустимый путь к папке игры";
inline constexpr std::string_view kEngineReplaced =
    "Файл движка подменили после распаковки установщика: движок не запущен. Закройте установщик и запустите его снова";
inline constexpr std::string_view kEngineStartFailed = "Не удалось запустить установку: ";

// Operation one of "inspect", "install", "uninstall"; gender empty,
// "feminine" or "masculine". Checked before anything is created.
bool has_allowed_parameters(const EngineRequest& request);

// The game folder and gender texts free of double quotes and of control
// characters (U+0000..U+001F, U+007F..U+009F), and the game folder at most
// 750 bytes of UTF-8: the texts go into request.ini lines and the command
// line unquoted.
bool has_allowed_texts(const EngineRequest& request);

// A real result.ini is a few hundred bytes; this is far beyond any.
inline constexpr std::size_t kMaxResultBytes = std::size_t{1} << 20;
inline constexpr std::string_view kResultTooLarge = "Файл result.ini больше 1 МБ";

// result.ini's bytes: the system text when it cannot be read (a pipe or a
// device among others), kResultTooLarge beyond kMaxResultBytes.
std::expected<std::string, std::string> read_result_bytes(const std::filesystem::path& path);

// At most this much of what progress.log gained between two looks is read:
// only its last complete line counts.
inline constexpr std::uint64_t kProgressWindow = std::uint64_t{1} << 20;

// Where to read progress.log from when `from` bytes were read and it now
// holds `size`: `from`, or the even offset that leaves at most
// kProgressWindow bytes (its text is UTF-16).
std::uint64_t progress_read_start(std::uint64_t from, std::uint64_t size);

// "lumetra-installer-{pid}-{n}"
std::string job_folder_name(std::uint32_t pid, std::uint64_t n);

inline constexpr std::string_view kEngineLeftRunning = "Установщик закрыт, движок продолжает работу";
inline constexpr std::string_view kEngineEnded =
    "Операция остановлена: движок не отвечал. Часть файлов игры могла измениться — повторите операцию.";

// The answer of a job whose silent engine the player ended: an error
// whose changes are not known ("unknown"), so the page offers to repeat it.
EngineResult ended_engine_result(const EngineRequest& request);

// Blocks until the engine has exited. Progress lines are emitted to
// `events` as "installer-progress" while it runs. With a watch, an engine
// that has written no new line for the silence limit is reported once as
// the same event with the member "silent" true (its last report, or an
// empty one); a new line afterwards is an ordinary event again. When the
// player ends it, its whole tree is ended and the job answers
// ended_engine_result. The job folder is removed
// after a successful job and left in the temporary folder after a failure.
// A stop request ends the wait within one polling interval: the engine is
// left running with its job folder, never killed in the middle of its work.
std::expected<EngineResult, std::string> run_engine_job(platform::EventSink& events, const EngineRequest& request,
                                                        const std::stop_token& stop = {});

// The engine job as the commands that run one take it: run_engine_job
// itself in the shell, a stand-in in tests.
using EngineJobRunner =
    std::function<std::expected<EngineResult, std::string>(platform::EventSink&, const EngineRequest&)>;

}  // namespace installer
