/*
 * Turns requests into UTF-16LE bytes for the engine and its UTF-16LE output back into UTF-8
 * values. Progress bytes gather in ProgressLines, whose last line goes through read_progress_line
 * to become a report and then a page payload. Results take a stricter path: read_result_file
 * rejects malformed bytes as a whole, and engine_result then checks the fields against the exit
 * code. Only ProgressLines keeps state between calls, so its bytes must arrive in file order.
 */
#include "engine/job_files.h"

#include "kernel/page_protocol.h"
#include "text/unicode.h"

namespace installer {

std::string request_file_bytes(const EngineRequest& request) {
  const std::string text = "[request]\r\noperation=" + request.operation + "\r\ngame_root=" + request.game_folder +
                           "\r\ngender=" + request.gender + "\r\nbackup=" + (request.backup ? "1" : "0") + "\r\n";
  // The mark is joined as two raw bytes after the conversion, since the text itself is encoded
  // without one.
  return "\xFF\xFE" + utf16le_bytes(utf8_to_utf16(text));
}

std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused as well as an empty text.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value stays below 43 billion and cannot wrap however
    // long the text is: "4294967296" fails at its last digit, while leading zeros do no harm.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::string> last_complete_progress_line(std::string_view bytes) {
  const std::string text = utf16_to_utf8_lossy(utf16le_units(bytes));
  const std::size_t end = text.rfind('\n');
  if (end == std::string::npos) return std::nullopt;
  // With an LF at 0, end - 1 would wrap and the search would find that same LF again. For
  // "a\nb\nc", end is 3 and previous 1, so the result is "b\n".
  const std::size_t previous = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const std::size_t begin = previous == std::string::npos ? 0 : previous + 1;
  return text.substr(begin, end + 1 - begin);
}

// Pairs bytes into code units across calls: an odd last byte waits in low_byte_, so an LF split as
// 0A in one piece and 00 in the next still ends the line.
void ProgressLines::feed(std::string_view bytes) {
  for (char byte : bytes) {
    if (!low_byte_) {
      low_byte_ = byte;
      continue;
    }
    take_unit(*low_byte_, byte);
    low_byte_.reset();
  }
}

void ProgressLines::take_unit(char low, char high) {
  // Both halves count: U+010A also has the low byte 0A but ends no line.
  const bool line_feed = low == '\n' && high == '\0';
  if (!line_unreadable_) {
    line_ += low;
    line_ += high;
  }
  if (line_feed) {
    // An unreadable line still replaces the previous one, so an older report does not pass for the
    // newest. The length is given because the second byte is a NUL.
    if (line_unreadable_) line_.assign("\n\0", 2);
    last_ = std::move(line_);
    // A moved-from string has no specified content, so it is emptied before the next line is
    // gathered.
    line_.clear();
    line_unreadable_ = false;
  } else if (line_.size() > kMaxProgressLineBytes) {
    // Drops what was gathered and stores nothing more until the next LF. The LF itself never leads
    // here, so it may take a line two bytes over the limit.
    line_.clear();
    line_unreadable_ = true;
  }
}

void ProgressLines::skip() {
  line_.clear();
  line_unreadable_ = true;
  // Reading resumes at an even offset, so the next byte is a low half; a kept half would shift
  // every later unit by one byte.
  low_byte_.reset();
}

std::optional<std::string> ProgressLines::last_line() const {
  if (!last_) return std::nullopt;
  return utf16_to_utf8_lossy(utf16le_units(*last_));
}

Json ProgressReport::to_json() const {
  Json payload = Json::object();
  namespace members = page_protocol::progress_members;
  payload[std::string(members::kPhase)] = phase;
  payload[std::string(members::kCompleted)] = completed;
  payload[std::string(members::kTotal)] = total;
  return payload;
}

Json silent_progress_json(const ProgressReport& last) {
  Json payload = last.to_json();
  payload[std::string(page_protocol::progress_members::kSilent)] = true;
  return payload;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim_line_marks(std::string_view line) {
  // Each turn removes one mark and starts over, because the marks may be mixed in any order, such
  // as a byte order mark between two line feeds.
  for (;;) {
    if (line.starts_with('\n') || line.starts_with('\r')) {
      line.remove_prefix(1);
    } else if (line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    } else if (line.ends_with('\n') || line.ends_with('\r')) {
      line.remove_suffix(1);
    } else if (line.ends_with(kByteOrderMark)) {
      line.remove_suffix(kByteOrderMark.size());
    } else {
      return line;
    }
  }
}

}  // namespace

std::optional<ProgressReport> read_progress_line(std::string_view line) {
  line = trim_line_marks(line);
  const std::size_t first = line.find('\t');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = line.find('\t', first + 1);
  if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  // In "copy\t3\t10" the tabs are at 4 and 6, so this takes one character, "3", and the total is
  // the rest, "10".
  const auto completed = read_u32(line.substr(first + 1, second - first - 1));
  const auto total = read_u32(line.substr(second + 1));
  if (!completed || !total) return std::nullopt;
  return ProgressReport{std::string(line.substr(0, first)), *completed, *total};
}

std::expected<ResultFields, std::string> read_result_file(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0 || !bytes.starts_with("\xFF\xFE")) {
    return std::unexpected(std::string(kDamagedResult));
  }
  const auto text = utf16_to_utf8(utf16le_units(bytes.substr(2)));
  if (!text) return std::unexpected(text.error());

  ResultFields fields;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 and a last line without LF would be read
    // forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first "=" splits, so "a=b=c" stores "b=c" under "a".
    fields.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  }
  return fields;
}

namespace {

std::string field(const ResultFields& fields, std::string_view key) {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

std::uint32_t count_field(const ResultFields& fields, std::string_view key) {
  // A missing field reads as empty text, which is no number, so missing and unreadable counts both
  // become 0.
  return read_u32(field(fields, key)).value_or(0);
}

}  // namespace

std::expected<EngineResult, std::string> engine_result(const ResultFields& fields, std::uint32_t exit_code) {
  const std::string status = field(fields, "status");
  // Runs before any field is copied, so in a returned result status and valid agree. A file
  // without a status fails here for every exit code.
  if (status != (exit_code == 0 ? "success" : "error")) return std::unexpected(std::string(kStatusMismatch));
  EngineResult result;
  result.status = status;
  result.message = field(fields, "message");
  result.changes = field(fields, "changes");
  result.path = field(fields, "game_root");
  result.valid = exit_code == 0;
  result.warning = field(fields, "warning");
  result.installed_version = field(fields, "installed_version");
  result.gender = field(fields, "gender");
  result.unrestorable_count = count_field(fields, "unrestorable_count");
  result.missing_files = count_field(fields, "missing_files");
  return result;
}

std::string engine_start_failure(std::string_view system_text) {
  static constexpr std::string_view kBlocked[] = {
      "(os error 1260)", "(os error 4551)", "(os error 4556)", "(os error 4557)", "(os error 4558)",
      "(os error 4559)", "(os error 4580)", "(os error 4581)", "(os error 4582)",
  };
  for (std::string_view code : kBlocked) {
    // The brackets are part of the match, so a longer number that merely ends in the same digits
    // is not taken for a block.
    if (system_text.ends_with(code)) return std::string(kBlockedByApplicationControl) + std::string(system_text);
  }
  return std::string(kEngineStartFailed) + std::string(system_text);
}

}  // namespace installer
