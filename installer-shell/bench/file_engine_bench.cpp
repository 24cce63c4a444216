// Lumetra Engine's installation and removal against a plain copy of the
// same files on the same disk, side by side in one run: each iteration
// times `cp -r` of the translation (and `cp -r` followed by `sync -f`, a
// copy that has reached the disk as the engine's has) and then the engine's
// job; the counters "vs_cp" and "vs_cp_sync" are the engine's time over
// the copy's, and "vs_rm" its time over `rm -r` of that copy (a removal
// frees as many files as `rm -r` does, and on a disk mounted with
// "discard" each freed file waits on the disk). Two translations: 10,000 small files in 100 folders, half of
// them replacing game files; and 3 files of 200 MiB, replacing 3 game files.
// The job is polled every 10 ms (the shell: every 100 ms), so the figures
// are the engine's own, give or take 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine_job.h"
#include "platform/files.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Workload {
  int files;
  std::size_t size;  // bytes of every file (small files vary around it)
};

void put(const fs::path& file, std::size_t size, char seed) {
  fs::create_directories(file.parent_path());
  std::string bytes(size, seed);
  for (std::size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>(seed + static_cast<char>(i % 13));
  (void)platform::write_file(file, bytes);
}

std::string quoted(const fs::path& path) { return "'" + platform::path_text(path) + "'"; }

double run_shell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A package beside a copy of the engine, a game to install into, and a
// pristine copy of that game to reset it from.
class Bench {
 public:
  explicit Bench(const Workload& load) {
    const fs::path engines = root_.path() / "engine";
    fs::create_directories(engines);
    engine_ = engines / fs::path(FILE_ENGINE).filename();
    fs::copy_file(FILE_ENGINE, engine_);
    const fs::path package = root_.path() / "package";
    fs::create_directories(package);
    (void)platform::write_file(package / "package.json",
                               R"({"version": "1", "game": {"validationFiles": ["bin/Game.exe"]}})");
    common_ = package / "translation" / "common";
    const fs::path pristine = root_.path() / "pristine";
    put(pristine / "bin/Game.exe", 64, 'g');
    const bool small = load.files > 100;
    for (int i = 0; i < load.files; ++i) {
      const std::string name = small ? "data/" + std::to_string(i % 100) + "/file-" + std::to_string(i) + ".txt"
                                     : "data/video-" + std::to_string(i) + ".bik";
      const std::size_t size = small ? load.size / 2 + (static_cast<std::size_t>(i) * 37) % load.size : load.size;
      put(common_ / name, size, 't');
      bytes_ += size;
      if (!small || i % 2 == 0) put(pristine / name, size, 'o');
    }
    pristine_ = pristine;
  }

  void reset_game() {
    std::error_code ignored;
    fs::remove_all(game(), ignored);
    fs::remove_all(copy_target(), ignored);
    (void)run_shell("cp -r " + quoted(pristine_) + " " + quoted(game()) + " && sync -f " + quoted(root_.path()));
  }

  // The plain copy of the same files, to a folder of the same disk, and
  // `rm -r` of that copy once it is on the disk.
  struct Baseline {
    double copy = 0;
    double removal = 0;
  };
  Baseline plain_copy(bool synced) {
    std::error_code ignored;
    fs::remove_all(copy_target(), ignored);
    std::string command = "cp -r " + quoted(common_) + " " + quoted(copy_target());
    if (synced) command += " && sync -f " + quoted(copy_target());
    Baseline baseline{run_shell(command), 0};
    (void)run_shell("sync -f " + quoted(root_.path()));
    baseline.removal = run_shell("rm -r " + quoted(copy_target()));
    fs::remove_all(copy_target(), ignored);
    (void)run_shell("sync -f " + quoted(root_.path()));
    return baseline;
  }

  double engine_job(const std::string& operation) {
    EngineRequest request{platform::path_text(engine_), operation, platform::path_text(game()), "", true,
                          operation == "uninstall"};
    request.pacing.poll_interval = std::chrono::milliseconds(10);
    const auto start = Clock::now();
    const auto result = run_engine_job(sink_, request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result || result->status != "success") {
      failure_ = result ? result->message : result.error();
      return -1;
    }
    return seconds;
  }

  std::uint64_t bytes() const { return bytes_; }
  const std::string& failure() const { return failure_; }

 private:
  fs::path game() const { return root_.path() / "game"; }
  fs::path copy_target() const { return root_.path() / "copy"; }

  test_support::TestFolder root_{"file-engine-bench"};
  fs::path engine_;
  fs::path common_;
  fs::path pristine_;
  std::uint64_t bytes_ = 0;
  std::string failure_;
  test_support::NoEvents sink_;
};

void measure(benchmark::State& state, const Workload& load, bool removal) {
  Bench bench(load);
  double engine = 0;
  double copy = 0;
  double copy_synced = 0;
  double removal_baseline = 0;
  for (auto _ : state) {
    bench.reset_game();
    if (removal && bench.engine_job("install") < 0) {
      state.SkipWithError(bench.failure().c_str());
      break;
    }
    const auto plain = bench.plain_copy(false);
    const auto synced = bench.plain_copy(true);
    copy += plain.copy;
    copy_synced += synced.copy;
    removal_baseline += plain.removal + synced.removal;
    const double seconds = bench.engine_job(removal ? "uninstall" : "install");
    if (seconds < 0) {
      state.SkipWithError(bench.failure().c_str());
      break;
    }
    engine += seconds;
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bench.bytes()) * state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(load.files) * state.iterations());
  state.counters["vs_cp"] = engine / copy;
  state.counters["vs_cp_sync"] = engine / copy_synced;
  // Two `rm -r` an iteration.
  state.counters["vs_rm"] = 2 * engine / removal_baseline;
}

constexpr Workload kSmall{10000, 4096};
constexpr Workload kLarge{3, std::size_t{200} << 20U};

void SmallFilesInstall(benchmark::State& state) { measure(state, kSmall, false); }
void SmallFilesRemoval(benchmark::State& state) { measure(state, kSmall, true); }
void LargeFilesInstall(benchmark::State& state) { measure(state, kLarge, false); }
void LargeFilesRemoval(benchmark::State& state) { measure(state, kLarge, true); }

BENCHMARK(SmallFilesInstall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SmallFilesRemoval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LargeFilesInstall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LargeFilesRemoval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace installer

BENCHMARK_MAIN();
