// The Windows path rules and the command-line builder. The command line a
// program and its arguments become reads back, by the C runtime's rules,
// as the same program and arguments. Path rules keep their own promises:
// a plain relative path is never absolute, joining one to an absolute path
// stays absolute, a parent is shorter, a path is the same as itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/processes.h"
#include "text/path_rules.h"

namespace {

// The C runtime's reading of a command line (argv[0] quoted without
// escapes; then 2n backslashes before a quote give n and a delimiter,
// 2n+1 give n and a literal quote; "" inside quotes is a literal quote).
std::vector<std::string> parse_command_line(std::string_view line) {
  std::vector<std::string> argv;
  std::size_t i = 0;
  std::string program;
  if (i < line.size() && line[i] == '"') {
    const std::size_t end = line.find('"', 1);
    program = std::string(line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    i = end == std::string_view::npos ? line.size() : end + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
  }
  argv.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t count = 0;
        while (i < line.size() && line[i] == '\\') ++count, ++i;
        if (i < line.size() && line[i] == '"') {
          argument.append(count / 2, '\\');
          if (count % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      argument += c;
      ++i;
    }
    argv.push_back(std::move(argument));
  }
  return argv;
}

void check_path_rules(const installer::PathRules& rules, const std::string& a, const std::string& b) {
  if (rules.is_plain_relative(a)) FUZZ_CHECK(!rules.is_absolute(a));
  if (rules.is_absolute(a) && rules.is_plain_relative(b) && !b.empty()) {
    FUZZ_CHECK(rules.is_absolute(rules.join(a, b)));
  }
  if (const auto parent = rules.parent(a)) FUZZ_CHECK(parent->size() < a.size());
  if (rules.is_absolute(a)) FUZZ_CHECK(rules.same_final_path(a, a));
  FUZZ_CHECK(rules.same_final_path(a, b) == rules.same_final_path(b, a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string program = input.ConsumeRandomLengthString(64);
  std::vector<installer::platform::ProgramArgument> arguments;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t k = 0; k < count; ++k) arguments.push_back({input.ConsumeRandomLengthString(64), false});

  const std::string first_path = arguments.empty() ? program : arguments.front().text;
  const std::string second_path = arguments.size() < 2 ? std::string() : arguments[1].text;
  check_path_rules(installer::kWindowsPathRules, first_path, second_path);
  check_path_rules(installer::kPosixPathRules, first_path, second_path);

  // A program path cannot hold a double quote; the builder's callers never pass one.
  if (program.find('"') != std::string::npos || program.find('\0') != std::string::npos) return 0;
  const std::string line = installer::platform::windows_command_line(program, arguments);
  const std::vector<std::string> argv = parse_command_line(line);
  FUZZ_CHECK(argv.size() == arguments.size() + 1);
  FUZZ_CHECK(argv[0] == program);
  for (std::size_t k = 0; k < arguments.size(); ++k) FUZZ_CHECK(argv[k + 1] == arguments[k].text);
  return 0;
}
