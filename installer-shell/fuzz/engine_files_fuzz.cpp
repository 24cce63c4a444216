// result.ini and progress.log bytes: the result reader gives fields or one
// of its own texts, and the EngineResult agrees with the exit code;
// progress.log taken in pieces (their size from the first byte) gives the
// whole file's last line; a progress line that reads is written back in
// the engine's form and reads as the same report.
#include <cstdint>

#include "engine/job_files.h"
#include "fuzz_check.h"
#include "text/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);

  const auto fields = installer::read_result_file(bytes);
  if (!fields) {
    FUZZ_CHECK(fields.error() == installer::kDamagedResult || fields.error() == installer::kLoneSurrogate);
  } else {
    for (const std::uint32_t exit_code : {0u, 3u}) {
      const auto result = installer::engine_result(*fields, exit_code);
      if (result) {
        FUZZ_CHECK(result->valid == (exit_code == 0));
        FUZZ_CHECK(result->status == (exit_code == 0 ? "success" : "error"));
        (void)result->to_json().dump();
      } else {
        FUZZ_CHECK(result.error() == installer::kStatusMismatch);
      }
    }
  }

  const auto line = installer::last_complete_progress_line(bytes);
  if (!bytes.empty()) {
    const std::size_t piece = static_cast<unsigned char>(bytes.front()) % 16 + 1;
    installer::ProgressLines lines;
    for (std::size_t at = 0; at < bytes.size(); at += piece) lines.feed(bytes.substr(at, piece));
    // No line of a shorter input can be over the longest taken.
    if (bytes.size() <= installer::kMaxProgressLineBytes) FUZZ_CHECK(lines.last_line() == line);
    lines.skip();
    lines.feed(bytes.substr(bytes.size() / 2));
    const auto after_skip = lines.last_line();
    FUZZ_CHECK(!after_skip || after_skip->ends_with('\n'));
  }
  if (!line) return 0;
  FUZZ_CHECK(line->ends_with('\n'));
  const auto report = installer::read_progress_line(*line);
  if (!report) return 0;
  FUZZ_CHECK(report->phase.find('\t') == std::string::npos);
  const std::string written = installer::utf16le_bytes(installer::utf8_to_utf16(
      report->phase + "\t" + std::to_string(report->completed) + "\t" + std::to_string(report->total) + "\n"));
  const auto reread_line = installer::last_complete_progress_line(written);
  FUZZ_CHECK(reread_line.has_value());
  const auto reread = installer::read_progress_line(*reread_line);
  FUZZ_CHECK(reread.has_value());
  // Stripping U+FEFF, CR and LF from the ends may shorten a phase once more.
  if (reread->phase == report->phase) FUZZ_CHECK(*reread == *report);
  (void)report->to_json().dump();
  return 0;
}
