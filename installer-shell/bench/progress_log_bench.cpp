// An engine whose progress.log has grown to 600 MB: how long after the
// engine's exit the answer is ready, and the program's peak memory (the
// benchmark has its program to itself, so the peak is the job's). The log
// is generated once in a temporary folder and deleted at the end.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine_job.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"
#include "text/unicode.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLogBytes = std::uintmax_t{600} << 20;

// The game folder names the generated log for the engine.
class LargeLog {
 public:
  LargeLog() {
    const std::string line = utf16le_bytes(utf8_to_utf16("Копирование файлов\t123456\t9999999\n"));
    std::string block;
    while (block.size() < (std::size_t{1} << 20)) block += line;
    std::ofstream out(folder_ / "progress.log", std::ios::binary);
    for (std::uintmax_t written = 0; written < kLogBytes; written += block.size()) out << block;
    out.close();
    // The scripted engine puts it in place, answers and notes the steady
    // clock just before it exits.
    std::ofstream(folder_ / "engine-script.txt", std::ios::binary)
        << "place progress " << platform::path_text(folder_ / "progress.log") << "\nsucceed\nclock exit-time\n";
  }
  std::string game() const { return platform::path_text(folder_); }
  const fs::path& folder() const { return folder_; }

 private:
  test_support::TestFolder scratch_{"progress-log-bench"};
  const fs::path& folder_ = scratch_.path();
};

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_LargeProgressLogExitToAnswer(benchmark::State& state) {
  const LargeLog log;
  test_support::RecordingEvents sink;
  EngineRequest request;
  request.engine = SCRIPTED_ENGINE;
  request.operation = "inspect";
  request.game_folder = log.game();
  for (auto _ : state) {
    const auto result = run_engine_job(sink, request);
    const long long answered = now_ns();
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    const long long exited = std::stoll(platform::read_file(log.folder() / "exit-time").value());
    state.SetIterationTime(static_cast<double>(answered - exited) / 1e9);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["events"] = static_cast<double>(sink.size());
}
BENCHMARK(BM_LargeProgressLogExitToAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace installer

BENCHMARK_MAIN();
