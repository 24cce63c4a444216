// Lumetra Engine, the installer's file engine. Started as
//   lumetra-engine /S /WORKER /JOB=<job folder> [_?=<game folder>\.RUSIK]
// it reads request.ini from the job folder, inspects, installs or removes
// the translation in the request's game folder while keeping progress.log
// current, writes result.ini and exits with 0 for success, 1 for an error.
// The same program serves as the package's worker-uninstall.exe.
//
// LUMETRA_ENGINE_STEP_DELAY_MS (whole milliseconds, at most 10000) pauses
// after every file of an installation or removal, for tests that watch the
// progress of a short job; unset, nothing waits.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "job_folder.h"
#include "translation.h"

#include "platform/library_search.h"
#include "text/unicode.h"

namespace {

namespace fs = std::filesystem;
using namespace file_engine;

std::chrono::milliseconds step_delay() {
  const char* text = std::getenv("LUMETRA_ENGINE_STEP_DELAY_MS");
  if (text == nullptr) return std::chrono::milliseconds(0);
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 10000) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(value);
}

fs::path program_folder(const std::string& argv0) {
  // /proc/self/exe names the program whatever the caller passed as argv[0].
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  return fs::absolute(utf8_path(argv0)).parent_path();
}

Outcome run_request(const Request& request, const fs::path& job, const Package& package) {
  const Work work{package, utf8_path(request.game_root),
                  [&job](const std::string& phase, std::uint32_t done, std::uint32_t total) {
                    write_progress(job, phase, done, total);
                  },
                  request.operation == "inspect" ? std::chrono::milliseconds(0) : step_delay()};
  if (request.game_root.empty())
    return {{"status", "error"}, {"message", "Не указана папка игры"}, {"changes", "none"}};
  if (request.operation == "inspect") return inspect(work);
  if (request.operation == "install") return install(work, request.gender, request.backup);
  if (request.operation == "uninstall") return uninstall(work);
  return {{"status", "error"}, {"message", "Неизвестная операция"}, {"changes", "none"}};
}

int run(const std::vector<std::string>& args) {
  fs::path job;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].starts_with("/JOB=")) job = utf8_path(args[i].substr(5));
  }
  if (job.empty() || !fs::is_directory(job)) return 2;
  const auto request = read_request(job);
  if (!request) {
    write_result(job, {{"status", "error"}, {"message", "Не удалось прочитать задание"}, {"changes", "none"}});
    return 1;
  }
  auto package = find_package(program_folder(args.empty() ? std::string() : args[0]));
  // A removal reads everything it needs from the game folder's journal, so
  // a removal worker kept apart from its package still works.
  if (!package && request->operation == "uninstall") package = Package{};
  if (!package) {
    write_result(job, {{"status", "error"}, {"message", "Не найдены файлы перевода"}, {"changes", "none"}});
    return 1;
  }
  Outcome outcome;
  // Faults of the file calls come back as values; an installation and a
  // removal end what throws themselves, with what they had changed. What
  // still throws here came before any change.
  try {
    outcome = run_request(*request, job, *package);
  } catch (const std::exception& error) {
    outcome = {{"status", "error"}, {"message", std::string("Сбой движка: ") + error.what()}, {"changes", "none"}};
  }
  write_result(job, outcome);
  return outcome["status"] == "success" ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Before the first system library binds late (bcrypt.dll for SHA-256):
  // the engine's own folder, wherever the player unpacked it, is no place
  // to load a system library from.
  installer::platform::narrow_library_search();
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    args.push_back(installer::utf16_to_utf8_lossy(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
