#include "engine/engine_job.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/engine_command_line.h"
#include "engine/job_files.h"
#include "engine/program_image.h"
#include "kernel/page_protocol.h"
#include "kernel/wine.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"
#include "text/unicode.h"

namespace installer {
namespace {

// Process-wide and never reset, so no two attempts of one process share a
// folder name, whatever thread makes them.
std::atomic<std::uint64_t> job_counter{0};

constexpr int kFolderAttempts = 100;
constexpr std::string_view kRequestFile = "request.ini";
constexpr std::string_view kProgressFile = "progress.log";
constexpr std::string_view kResultFile = "result.ini";

bool is_forbidden(char16_t unit) { return unit == u'"' || unit <= 0x1F || (unit >= 0x7F && unit <= 0x9F); }

bool has_forbidden_character(std::string_view text) {
  for (char16_t unit : utf8_to_utf16(text)) {
    if (is_forbidden(unit)) return true;
  }
  return false;
}

// The job folder, made privately (the account alone; an elevated run: the
// administrators and the system) under `base`, else the temporary folder.
std::expected<std::filesystem::path, std::string> create_job_folder(const std::optional<std::string>& base_text) {
  const auto temporary = base_text ? std::expected<std::filesystem::path, std::string>(platform::to_path(*base_text))
                                   : platform::temporary_folder();
  if (!temporary) return std::unexpected(temporary.error());
  // A relative temporary folder (TMPDIR=tmp) is resolved against the
  // current folder now, so the engine is always handed an absolute path.
  std::error_code error;
  const std::filesystem::path base = std::filesystem::absolute(*temporary, error);
  if (error) return std::unexpected(platform::system_error_text(error.value()));
  const std::uint32_t pid = platform::current_process_id();
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const std::filesystem::path folder = base / platform::to_path(job_folder_name(pid, job_counter++));
    const auto created = platform::create_private_directory(folder);
    if (!created) return std::unexpected(created.error());
    if (*created == platform::DirectoryCreation::created) return folder;
  }
  return std::unexpected(std::string(kTempFolderUnavailable));
}

// progress.log as the engine appends to it. Each look reads only what was
// added since the one before (of that at most the last kProgressWindow
// bytes), and the last bytes read before once more: a file that shrank, was
// replaced or was rewritten in place is read again from its start.
class ProgressFile {
 public:
  explicit ProgressFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The last complete line after reading what is new; a missing or
  // unreadable file is simply not there yet.
  std::optional<std::string> last_line() {
    if (!look()) {
      // Rewritten in place: read afresh, once.
      seen_.reset();
      (void)look();
    }
    return lines_.last_line();
  }

 private:
  static constexpr std::size_t kOverlap = 64;

  // False when the bytes read before have changed.
  bool look() {
    std::uint64_t from = 0;
    std::uint64_t again = 0;  // bytes before `from` read once more
    const auto tail = platform::read_file_tail(path_, [&](const platform::FileState& now) {
      const bool same = seen_ && seen_->identity == now.identity && now.size >= seen_->size;
      from = same ? seen_->size : 0;
      const std::uint64_t start = progress_read_start(from, now.size);
      again = same && start == from ? overlap_.size() : 0;
      return start - again;
    });
    if (!tail) return true;
    if (from == 0) {
      lines_ = ProgressLines();
      overlap_.clear();
    }
    std::string_view added = tail->bytes;
    if (again != 0) {
      if (!added.starts_with(overlap_)) return false;
      added.remove_prefix(overlap_.size());
    } else if (tail->start > from) {
      lines_.skip();
      overlap_.clear();
    }
    lines_.feed(added);
    overlap_ += added.substr(added.size() - std::min(added.size(), kOverlap));
    overlap_.erase(0, overlap_.size() - std::min(overlap_.size(), kOverlap));
    seen_ = platform::FileState{tail->state.identity, tail->start + tail->bytes.size()};
    return true;
  }

  std::filesystem::path path_;
  std::optional<platform::FileState> seen_;  // the file read last and how far
  std::string overlap_;                      // the last bytes read, up to kOverlap
  ProgressLines lines_;
};

// What the job has seen of the engine's progress.
struct ProgressSeen {
  std::string line;                    // the last line, as read
  std::optional<ProgressReport> last;  // the last report sent
};

// Emits the last complete line of progress.log when it differs from the
// one seen before. True when the line is new.
bool forward_progress(platform::EventSink& events, ProgressFile& progress_file, ProgressSeen& seen) {
  auto line = progress_file.last_line();
  if (!line || *line == seen.line) return false;
  if (auto report = read_progress_line(*line)) {
    events.emit(page_protocol::kProgressEvent, report->to_json());
    seen.last = std::move(*report);
  }
  seen.line = std::move(*line);
  return true;
}

// The offer to end a silent engine: its last report again, marked silent.
void report_silence(platform::EventSink& events, const ProgressSeen& seen) {
  events.emit(page_protocol::kProgressEvent, silent_progress_json(seen.last.value_or(ProgressReport{})));
}

// Ends the engine's whole tree and waits for the engine itself to be gone.
std::expected<void, std::string> end_engine(platform::ChildProcess& engine, const JobPacing& pacing) {
  const auto ended = engine.end_tree();
  if (!ended) return ended;
  for (;;) {
    const auto exited = engine.wait_exit_code(pacing.poll_interval);
    if (!exited) return std::unexpected(exited.error());
    if (exited->has_value()) return {};
  }
}

// The job folder's files are deleted only through the folder the shell
// made: a link or another folder in its place is left alone.
void remove_job_folder(const std::filesystem::path& folder, const platform::FileIdentity& identity) {
  constexpr std::string_view kJobFiles[] = {kRequestFile, kResultFile, kProgressFile};
  (void)platform::remove_own_folder(folder, identity, kJobFiles);
}

constexpr std::string_view kPrefixReadyFile = ".lumetra-installer-ready";

// Waits for a child the job started; a stop request leaves it running.
std::expected<std::uint32_t, std::string> wait_for(platform::ChildProcess& child, const JobPacing& pacing,
                                                   const std::stop_token& stop) {
  for (;;) {
    const auto exited = child.wait_exit_code(pacing.poll_interval);
    if (!exited) return std::unexpected(exited.error());
    if (const std::optional<std::uint32_t> code = *exited; code.has_value()) return *code;
    if (stop.stop_requested()) return std::unexpected(std::string(kEngineLeftRunning));
  }
}

// Makes the installer's prefix on first use (wineboot), with a progress
// line while it is made; a prefix is taken as made once wineboot has
// succeeded in it and it runs the engine's kind of program. For a 32-bit
// engine a prefix without Wine's 32-bit system is made again (the player
// may have added it since), and refused when it still lacks it.
std::expected<void, std::string> make_wine_prefix(platform::EventSink& events, const WineSetup& setup,
                                                  bool needs_32_bit, const JobPacing& pacing,
                                                  const std::stop_token& stop) {
  const std::filesystem::path ready = platform::to_path(setup.prefix) / platform::to_path(kPrefixReadyFile);
  const auto runs_engine = [&] { return !needs_32_bit || prefix_runs_32_bit(setup.prefix); };
  // The game's own prefix is the player's: used as it is, never remade.
  if (setup.game_prefix)
    return runs_engine() ? std::expected<void, std::string>{} : std::unexpected(std::string(kWine32MissingForEngine));
  if (platform::file_kind(platform::path_text(ready)) && runs_engine()) return {};
  events.emit(page_protocol::kProgressEvent, ProgressReport{std::string(kWinePreparingPhase), 0, 0}.to_json());
  std::error_code error;
  // Proton makes its prefix inside its compatibility folder itself.
  std::filesystem::create_directories(platform::to_path(setup.proton ? setup.proton->compat_folder : setup.prefix),
                                      error);
  if (error) return std::unexpected(std::string(kWinePrefixFailed) + platform::system_error_text(error.value()));
  const platform::ProgramArgument init[] = {{"--init"}};
  const WineCommand command = wine_command(setup, "wineboot", init);
  auto child = platform::start_hidden(command.program, command.arguments);
  if (!child) return std::unexpected(std::string(kWinePrefixFailed) + child.error());
  const auto code = wait_for(*child, pacing, stop);
  if (!code) return std::unexpected(code.error());
  if (*code != 0) return std::unexpected(std::string(kWinePrefixFailed) + "wineboot " + std::to_string(*code));
  if (!runs_engine()) return std::unexpected(std::string(kWine32MissingForEngine));
  const auto marked = platform::write_file(ready, "");
  if (!marked) return std::unexpected(std::string(kWinePrefixFailed) + marked.error());
  return {};
}

}  // namespace

std::chrono::milliseconds engine_silence_limit(std::optional<std::string_view> variable) {
  if (!variable) return kEngineSilenceLimit;
  long long seconds = 0;
  const char* end = variable->data() + variable->size();
  const auto [stop, error] = std::from_chars(variable->data(), end, seconds);
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(kEngineSilenceLimit).count();
  if (error != std::errc{} || stop != end || seconds < 1 || seconds > limit) return kEngineSilenceLimit;
  return std::chrono::seconds(seconds);
}

EngineResult ended_engine_result(const EngineRequest& request) {
  EngineResult result;
  result.status = "error";
  result.message = std::string(kEngineEnded);
  result.changes = "unknown";
  result.path = request.game_folder;
  return result;
}

Json EngineResult::to_json() const {
  Json object = Json::object();
  object["status"] = status;
  object["message"] = message;
  object["changes"] = changes;
  object["path"] = path;
  object["valid"] = valid;
  object["platform"] = platform;
  object["warning"] = warning;
  object["installedVersion"] = installed_version;
  object["gender"] = gender;
  object["unrestorableCount"] = unrestorable_count;
  object["missingFiles"] = missing_files;
  return object;
}

bool has_allowed_parameters(const EngineRequest& request) {
  const bool operation_known =
      request.operation == "inspect" || request.operation == "install" || request.operation == "uninstall";
  const bool gender_known = request.gender.empty() || request.gender == "feminine" || request.gender == "masculine";
  return operation_known && gender_known;
}

bool has_allowed_texts(const EngineRequest& request) {
  return request.game_folder.size() <= 750 && !has_forbidden_character(request.game_folder) &&
         !has_forbidden_character(request.gender);
}

std::uint64_t progress_read_start(std::uint64_t from, std::uint64_t size) {
  if (size <= from || size - from <= kProgressWindow) return from;
  const std::uint64_t start = size - kProgressWindow;
  return start + (start % 2);
}

std::expected<std::string, std::string> read_result_bytes(const std::filesystem::path& path) {
  auto bytes = platform::read_file_at_most(path, kMaxResultBytes);
  if (!bytes) return std::unexpected(bytes.error());
  std::optional<std::string>& contents = *bytes;
  if (!contents) return std::unexpected(std::string(kResultTooLarge));
  return std::move(*contents);
}

std::string job_folder_name(std::uint32_t pid, std::uint64_t n) {
  return "lumetra-installer-" + std::to_string(pid) + "-" + std::to_string(n);
}

std::expected<EngineResult, std::string> run_engine_job(platform::EventSink& events, const EngineRequest& request,
                                                        const std::stop_token& stop) {
  if (!has_allowed_parameters(request)) return std::unexpected(std::string(kInvalidParameters));

  const auto folder = create_job_folder(request.job_folder_base);
  if (!folder) return std::unexpected(folder.error());
  // Taken at once: clean-up later touches the folder only while it is still
  // this one.
  const auto folder_id = platform::folder_identity(*folder);
  // From here on a failure leaves the folder behind for inspection.
  if (!has_allowed_texts(request)) return std::unexpected(std::string(kInvalidGameFolder));

  // In the game's own prefix when it lies in one or its store names one, so
  // that the engine sees the registry and the drives the game sees.
  const auto found_wine = wine_for_program(request.engine, request.game_folder, request.stores);
  if (!found_wine) return std::unexpected(found_wine.error());
  const std::optional<WineSetup>& wine = *found_wine;
  if (wine.has_value()) {
    const bool needs_32_bit = is_32_bit_program(request.engine).value_or(false);
    const auto made = make_wine_prefix(events, *wine, needs_32_bit, request.pacing, stop);
    if (!made) return std::unexpected(made.error());
  }
  // Under Wine every path the engine reads goes over in Wine's drive form.
  const auto engine_path = [&](const std::string& path) { return wine.has_value() ? to_wine_path(path) : path; };
  EngineRequest sent = request;
  sent.game_folder = engine_path(request.game_folder);

  const auto written = platform::write_file(*folder / platform::to_path(kRequestFile), request_file_bytes(sent));
  if (!written) return std::unexpected(written.error());

  // The file started is the one unpacked and held: nothing put in its
  // place is run.
  if (request.engine_identity &&
      platform::file_identity(platform::to_path(request.engine)) != request.engine_identity) {
    return std::unexpected(std::string(kEngineReplaced));
  }
  const auto arguments =
      engine_arguments(engine_path(platform::path_text(*folder)), sent.game_folder, request.removal_worker);
  auto engine = [&] {
    // The engine and all it starts form a tree that can be ended whole,
    // and it holds the game folder's lock for as long as it runs.
    const platform::ChildStart start{.lock = request.lock, .own_tree = true};
    if (!wine.has_value()) return platform::start_hidden(request.engine, arguments, start);
    const WineCommand command = wine_command(*wine, request.engine, arguments);
    return platform::start_hidden(command.program, command.arguments, start);
  }();
  if (!engine) return std::unexpected(engine_start_failure(engine.error()));
  if (request.watch != nullptr) request.watch->start();

  ProgressFile progress_file(*folder / platform::to_path(kProgressFile));
  ProgressSeen seen;
  auto last_heard = std::chrono::steady_clock::now();
  std::uint32_t exit_code = 0;
  for (;;) {
    if (forward_progress(events, progress_file, seen)) {
      last_heard = std::chrono::steady_clock::now();
      if (request.watch != nullptr) request.watch->hear_progress();
    }
    // Waits on the engine itself between two looks at the progress file,
    // so its exit is seen at once.
    const auto exited = engine->wait_exit_code(request.pacing.poll_interval);
    if (!exited) return std::unexpected(exited.error());
    if (const std::optional<std::uint32_t> code = *exited; code.has_value()) {
      exit_code = *code;
      break;
    }
    if (stop.stop_requested()) return std::unexpected(std::string(kEngineLeftRunning));
    if (request.watch == nullptr) continue;
    if (request.watch->ending()) {
      // The job folder stays behind, as after any failed job.
      const auto ended = end_engine(*engine, request.pacing);
      if (!ended) return std::unexpected(ended.error());
      return ended_engine_result(request);
    }
    if (std::chrono::steady_clock::now() - last_heard >= request.pacing.silence_limit && request.watch->fall_silent()) {
      report_silence(events, seen);
    }
  }
  // The exit is seen at once, so the engine's last line, written just
  // before it, is looked at once more rather than lost.
  forward_progress(events, progress_file, seen);

  const auto bytes = read_result_bytes(*folder / platform::to_path(kResultFile));
  if (!bytes) return std::unexpected(bytes.error());
  const auto fields = read_result_file(*bytes);
  if (!fields) return std::unexpected(fields.error());
  auto result = engine_result(*fields, exit_code);
  if (!result) return std::unexpected(result.error());
  if (wine.has_value()) result->path = from_wine_path(result->path);

  if (exit_code == 0 && folder_id) remove_job_folder(*folder, *folder_id);
  return result;
}

}  // namespace installer
