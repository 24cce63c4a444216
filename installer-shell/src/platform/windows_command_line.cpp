#include "platform/processes.h"

namespace installer::platform {
namespace {

bool needs_quotes(std::string_view text) { return text.empty() || text.find_first_of(" \t") != std::string_view::npos; }

// The C runtime's parser reads 2n backslashes before a quote as n
// backslashes and a delimiting quote, 2n+1 as n backslashes and a literal
// quote; backslashes elsewhere are literal.
void append_quoted_argument(std::string& line, std::string_view text) {
  const bool quoted = needs_quotes(text);
  if (quoted) line += '"';
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') line.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quoted) {
    line.append(backslashes, '\\');
    line += '"';
  }
}

}  // namespace

std::string windows_command_line(std::string_view program, std::span<const ProgramArgument> arguments) {
  // A program path cannot hold a double quote, so it is quoted as it is.
  std::string line;
  line += '"';
  line += program;
  line += '"';
  for (const ProgramArgument& argument : arguments) {
    line += ' ';
    if (argument.verbatim) {
      line += argument.text;
    } else {
      append_quoted_argument(line, argument.text);
    }
  }
  return line;
}

}  // namespace installer::platform
