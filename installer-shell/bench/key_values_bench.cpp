// The key-value reader: Steam's own files as players' machines hold them
// (mostly under 1 KB, so what every file pays counts as much as the bytes),
// a generated library list at several sizes, and the other readers' test
// files. Every file is read once; the loop only parses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/key_values.h"
#include "platform/files.h"

namespace installer {
namespace {

// A library list with `apps` libraries of mixed content: escapes, Cyrillic,
// a comment and a nested table of eight apps each.
std::string generated_key_values(int apps) {
  std::string text = "\"libraryfolders\"\n{\n";
  for (int app = 0; app < apps; ++app) {
    text += "\t\"" + std::to_string(app) + "\"\n\t{\n";
    text += "\t\t\"path\"\t\t\"D:\\\\SteamLibrary\\\\folder " + std::to_string(app) + "\"\n";
    text += "\t\t\"label\"\t\t\"Библиотека \\\"" + std::to_string(app) + "\\\"\"\n";
    text += "\t\t\"contentid\"\t\t\"" + std::to_string(1298765432109876543ull + app) + "\"\n";
    text += "\t\t// a comment line\n\t\t\"apps\"\n\t\t{\n";
    for (int k = 0; k < 8; ++k) text += "\t\t\t\"" + std::to_string(app * 31 + k) + "\"\t\t\"12345678\"\n";
    text += "\t\t}\n\t}\n";
  }
  text += "}\n";
  return text;
}

void BM_ParseGeneratedKeyValues(benchmark::State& state) {
  const std::string text = generated_key_values(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto document = parse_key_values(text);
    if (!document) state.SkipWithError("generated file did not parse");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseGeneratedKeyValues)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000);

struct Files {
  std::vector<std::string> contents;
  std::size_t bytes = 0;
  std::size_t parsed = 0;  // how many of them are documents
};

// Every regular file under `folder` but the notes about them.
Files read_all(const std::filesystem::path& folder) {
  Files files;
  std::error_code error;
  std::vector<std::filesystem::path> paths;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    if (!it->is_regular_file() || path.filename() == "LICENSE" || path.extension() == ".md" ||
        path.extension() == ".tsv")
      continue;
    paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    auto content = platform::read_file(path);
    if (!content) continue;
    files.bytes += content->size();
    files.parsed += parse_key_values(*content).has_value() ? 1 : 0;
    files.contents.push_back(std::move(*content));
  }
  return files;
}

// Each iteration parses every file once; the counters give the time per
// file and the share of files that are documents.
void parse_files(benchmark::State& state, const Files& files) {
  if (files.contents.empty()) {
    state.SkipWithError("no files found: set INSTALLER_REAL_STORE_FILES to the folder of real store files");
    return;
  }
  for (auto _ : state) {
    for (const std::string& file : files.contents) benchmark::DoNotOptimize(parse_key_values(file));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
  state.counters["files"] = static_cast<double>(files.contents.size());
  state.counters["documents"] = static_cast<double>(files.parsed);
  state.counters["us_per_file"] =
      benchmark::Counter(static_cast<double>(files.contents.size()) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Steam's library lists and app manifests, from the folder the environment
// names (scripts/bench-baseline.sh sets it), else the one beside the sources.
void BM_ParseRealStoreFiles(benchmark::State& state) {
  const char* named = std::getenv("INSTALLER_REAL_STORE_FILES");
  static const Files files = read_all(named ? platform::to_path(named) : INSTALLER_REAL_STORE_FILES);
  parse_files(state, files);
}
BENCHMARK(BM_ParseRealStoreFiles);

// The other readers' test files kept with the tests (some malformed on purpose).
void BM_ParseTestFixtures(benchmark::State& state) {
  static const Files files = read_all(INSTALLER_DISCOVERY_FIXTURES);
  parse_files(state, files);
}
BENCHMARK(BM_ParseTestFixtures);

}  // namespace
}  // namespace installer

BENCHMARK_MAIN();
