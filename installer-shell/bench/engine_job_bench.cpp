// The engine job's own overhead with an engine that does no file work: how long
// after the engine's exit the answer is ready, and how long after a
// progress line is written its event is emitted. Both are bounded by the
// poll interval; the runs with shorter intervals show the cost left
// besides the sleep.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/engine_job.h"
#include "engine/job_files.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "support/test_folder.h"
#include "text/unicode.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class LatencySink : public platform::EventSink {
 public:
  void emit(std::string_view, const Json& payload) override {
    const long long written = std::stoll(payload.at("phase").get<std::string>());
    std::lock_guard lock(mutex_);
    latencies_ns_.push_back(now_ns() - written);
  }
  std::vector<long long> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(latencies_ns_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<long long> latencies_ns_;
};

// The scripted engine's game folder: the engine writes its result and
// notes, just before it exits, the steady clock in "exit-time"; with
// `progress` it first writes five progress lines 150 ms apart, each
// carrying the steady clock at the moment of writing as its phase.
class BenchFolder {
 public:
  explicit BenchFolder(bool progress) {
    std::string script;
    for (int i = 0; progress && i < 5; ++i)
      script += "write progress utf16 \\c\\t" + std::to_string(i) + "\\t5\\n\nsleep 150\n";
    script += "succeed\nclock exit-time\n";
    std::ofstream(folder_.path() / "engine-script.txt", std::ios::binary) << script;
  }
  std::string text() const { return platform::path_text(folder_.path()); }
  const fs::path& path() const { return folder_.path(); }

 private:
  test_support::TestFolder folder_{"engine-job-bench"};
};

EngineRequest request(const BenchFolder& game, std::string operation, std::chrono::milliseconds poll_interval) {
  return {SCRIPTED_ENGINE, std::move(operation), game.text(), "", false, false, JobPacing{poll_interval}};
}

void BM_EngineExitToAnswer(benchmark::State& state) {
  const BenchFolder game(false);
  LatencySink sink;
  const auto pacing = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    const auto result = run_engine_job(sink, request(game, "inspect", pacing));
    const long long answered = now_ns();
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    const long long exited = std::stoll(platform::read_file(game.path() / "exit-time").value());
    state.SetIterationTime(static_cast<double>(answered - exited) / 1e9);
  }
}
BENCHMARK(BM_EngineExitToAnswer)
    ->Arg(100)
    ->Arg(10)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_ProgressWriteToEvent(benchmark::State& state) {
  const BenchFolder game(true);
  LatencySink sink;
  const auto pacing = std::chrono::milliseconds(state.range(0));
  long long total_ns = 0;
  long long worst_ns = 0;
  std::size_t events = 0;
  for (auto _ : state) {
    const auto result = run_engine_job(sink, request(game, "install", pacing));
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    const auto latencies = sink.take();
    long long sum = 0;
    for (long long ns : latencies) {
      sum += ns;
      worst_ns = std::max(worst_ns, ns);
    }
    total_ns += sum;
    events += latencies.size();
    state.SetIterationTime(latencies.empty() ? 0.0 : static_cast<double>(sum) / latencies.size() / 1e9);
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["worst_ms"] = static_cast<double>(worst_ns) / 1e6;
}
BENCHMARK(BM_ProgressWriteToEvent)->Arg(100)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The per-poll work on a progress file of a few hundred lines.
void BM_LastProgressLine(benchmark::State& state) {
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += utf8_to_utf16("Копирование файлов\t" + std::to_string(i) + "\t300\n");
  const std::string bytes = utf16le_bytes(text);
  for (auto _ : state) {
    auto line = last_complete_progress_line(bytes);
    benchmark::DoNotOptimize(read_progress_line(*line));
  }
}
BENCHMARK(BM_LastProgressLine);

void BM_ReadResultFile(benchmark::State& state) {
  const std::string bytes =
      "\xFF\xFE" + utf16le_bytes(utf8_to_utf16("[result]\r\nstatus=success\r\nmessage=\r\nchanges=installed\r\n"
                                               "game_root=C:\\Games\\Пример\r\ninstalled_version=1.2\r\n"
                                               "gender=feminine\r\nunrestorable_count=0\r\nmissing_files=0\r\n"));
  for (auto _ : state) benchmark::DoNotOptimize(read_result_file(bytes));
}
BENCHMARK(BM_ReadResultFile);

}  // namespace
}  // namespace installer

BENCHMARK_MAIN();
