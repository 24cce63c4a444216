// A packed program of a 200 MB translation: the time from its start to the
// point where it runs as the unpacked folder's program would (its payload
// found, checked and unpacked), against copying the same files once. The
// target: no more than the copy. One run measures both, each iteration the
// copy and then the unpack, from files the system has in its cache alike;
// the counters give the two times and their ratio. Removal (at the
// program's end) is not counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "kernel/packed_program.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "support/test_folder.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = std::size_t{1} << 20;  // 200 files of 1 MiB

// A shell stand-in: a small 64-bit ELF image, so the payload after it is
// an overlay as in a real packed program.
std::string fake_shell() {
  std::string shell(0x2000, '\0');
  const auto put = [&shell](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      shell[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  shell.replace(0, 4,
                "\x7F"
                "ELF");
  shell[4] = 2;
  shell[5] = 1;
  put(0x20, 0x40, 8);
  put(0x28, 0x2000, 8);
  put(0x36, 56, 2);
  put(0x38, 1, 2);
  put(0x3A, 64, 2);
  put(0x40 + 32, 0x2000, 8);
  return shell;
}

class Translation {
 public:
  Translation() {
    const fs::path package = folder() / "package";
    fs::create_directories(package / "data");
    (void)platform::write_file(package / "package.json", "{}");
    std::string bytes(kFileBytes, '\0');
    for (int i = 0; i < kFiles; ++i) {
      for (std::size_t k = 0; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(i + k);
      (void)platform::write_file(package / "data" / ("file-" + std::to_string(i) + ".bin"), bytes);
    }
    (void)platform::write_file(folder() / "engine", "engine");
    (void)platform::write_file(folder() / "shell", fake_shell());
    PackRequest request;
    request.package_folder = package;
    request.engine = folder() / "engine";
    request.shell = folder() / "shell";
    request.output = folder() / "packed";
    packed_ = write_packed_program(request).has_value();
  }
  const fs::path& folder() const { return scratch_.path(); }
  bool packed() const { return packed_; }

 private:
  test_support::TestFolder scratch_{"packed-program-bench"};
  bool packed_ = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PackedOpenAgainstOneCopy(benchmark::State& state) {
  const Translation translation;
  if (!translation.packed()) {
    state.SkipWithError("packing failed");
    return;
  }
  const fs::path temporary = translation.folder() / "tmp";
  fs::create_directories(temporary);
  double copy_total = 0;
  double unpack_total = 0;
  for (auto _ : state) {
    // The baseline: the package's files copied once.
    const fs::path copy = temporary / "copy";
    auto start = std::chrono::steady_clock::now();
    fs::copy(translation.folder() / "package", copy, fs::copy_options::recursive);
    const double copied = seconds_since(start);

    // The packed program's own work before it runs as the unpacked one.
    start = std::chrono::steady_clock::now();
    auto reader = platform::FileReader::open(translation.folder() / "packed");
    auto trailer = find_payload(*reader);
    (void)remove_leftover_unpack_folders(temporary, **trailer, 0, [](std::uint32_t) { return true; });
    auto unpacked = unpack_payload(*reader, **trailer, temporary, platform::current_process_id());
    const double unpacking = seconds_since(start);
    if (!unpacked) {
      state.SkipWithError(unpacked.error().c_str());
      return;
    }
    state.SetIterationTime(unpacking);
    copy_total += copied;
    unpack_total += unpacking;
    state.PauseTiming();
    fs::remove_all(copy);
    { auto gone = std::move(*unpacked); }
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copy_total / runs * 1000;
  state.counters["unpack_ms"] = unpack_total / runs * 1000;
  state.counters["unpack_over_copy"] = unpack_total / copy_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles *
                          static_cast<std::int64_t>(kFileBytes));
}
BENCHMARK(BM_PackedOpenAgainstOneCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace installer

BENCHMARK_MAIN();
