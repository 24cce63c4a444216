// The three files of a job folder, as bytes: request.ini (shell to engine),
// progress.log and result.ini (engine to shell). Pure functions, no file
// access; run_engine_job does the reading and writing.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_job.h"

namespace installer {

inline constexpr std::string_view kDamagedResult = "Движок вернул поврежденный результат";

// What the page says when the engine cannot be started, from the start's
// system text: a start refused by application control (AppLocker or a
// software restriction policy: 1260; an Application Control policy, WDAC
// or Smart App Control: 4551 and the reputation refusals 4556 to 4559 and
// 4580 to 4582) gets kBlockedByApplicationControl, naming what the author
// must do; any other failure the plain "Не удалось запустить установку: "
// form. The system text ends the sentence either way.
inline constexpr std::string_view kBlockedByApplicationControl =
    "Windows не дал запустить программу установки: ее заблокировал контроль приложений (Smart App Control, "
    "AppLocker или политика WDAC). Сообщите об этом автору перевода: движок и программу удаления нужно подписать "
    "до сборки установщика, а сам установщик подписать после сборки. ";
std::string engine_start_failure(std::string_view system_text);

// request.ini: FF FE, then "[request]", operation, game_root, gender and
// backup lines in UTF-16LE, each ended by CR LF.
std::string request_file_bytes(const EngineRequest& request);

// An unsigned 32-bit decimal: digits with an optional leading "+", nothing
// else; nullopt for anything that does not read or exceeds 4294967295.
std::optional<std::uint32_t> read_u32(std::string_view text);

// The last line of progress.log that is ended by LF, LF included, decoded
// leniently (BOM kept, invalid code units as U+FFFD, an odd last byte
// dropped) to UTF-8. nullopt while no line is complete.
std::optional<std::string> last_complete_progress_line(std::string_view bytes);

// The longest progress line taken; a real one is a phase and two numbers.
inline constexpr std::size_t kMaxProgressLineBytes = std::size_t{64} << 10;

// progress.log taken as the engine appends to it, in pieces of any size:
// keeps only the last complete line and the line being written, so memory
// stays bounded whatever the file's size. For lines up to
// kMaxProgressLineBytes, last_line() is what last_complete_progress_line
// gives for all bytes fed so far.
class ProgressLines {
 public:
  void feed(std::string_view bytes);

  // Bytes were passed over unread, up to an even offset of the file: the
  // line they fall in cannot be read.
  void skip();

  // The last complete line, decoded as last_complete_progress_line does;
  // a longer line or one partly passed over reads as an empty line ("\n").
  std::optional<std::string> last_line() const;

 private:
  void take_unit(char low, char high);

  std::string line_;  // UTF-16LE bytes of the line being written
  bool line_unreadable_ = false;
  std::optional<std::string> last_;  // UTF-16LE bytes of the last complete line
  std::optional<char> low_byte_;     // the first half of a code unit
};

struct ProgressReport {
  std::string phase;
  std::uint32_t completed = 0;
  std::uint32_t total = 0;

  // The installer-progress payload: phase, completed, total.
  Json to_json() const;
  friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

// The offer to end a silent engine: the installer-progress payload of its
// last report with the member "silent" true.
Json silent_progress_json(const ProgressReport& last);

// One progress line (UTF-8): LF, CR and U+FEFF stripped from both ends,
// then exactly three TAB-separated fields with two readable numbers.
std::optional<ProgressReport> read_progress_line(std::string_view line);

// result.ini keys and values; the last of repeated keys counts.
using ResultFields = std::map<std::string, std::string, std::less<>>;

// Strict: FF FE first, even length, valid UTF-16. Lines end at LF (a CR
// before it belongs to the line end); key=value splits at the first "=";
// lines without "=" are ignored; nothing is trimmed.
std::expected<ResultFields, std::string> read_result_file(std::string_view bytes);

inline constexpr std::string_view kStatusMismatch =
    "Установка прервана. Сведения для восстановления сохранены в папке игры";

// The EngineResult of a finished engine: the status must be "success" for
// exit code 0 and "error" for any other code.
std::expected<EngineResult, std::string> engine_result(const ResultFields& fields, std::uint32_t exit_code);

}  // namespace installer
