/*
 * Runs a table of programs and argument lists through windows_command_line and compares the whole
 * resulting line, character for character. Each row becomes a test of its own through the
 * parameterised fixture, so one wrong quoting rule fails under its row's name and the other rows
 * still run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/processes.h"

namespace installer::platform {
namespace {

struct CommandLineCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold letters, digits
  // and underscores only, as GoogleTest requires.
  const char* name;
  std::string program;
  std::vector<ProgramArgument> arguments;
  std::string expected;
};

class WindowsCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(WindowsCommandLine, QuotesLikeTheRuntimeParserExpects) {
  const CommandLineCase& c = GetParam();
  EXPECT_EQ(windows_command_line(c.program, c.arguments), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsCommandLine,
    ::testing::Values(
        CommandLineCase{"program_always_quoted", R"(C:\Engine\engine.exe)", {}, R"("C:\Engine\engine.exe")"},
        CommandLineCase{"program_with_space",
                        R"(C:\Program Files\E\engine.exe)",
                        {{"/S"}},
                        R"("C:\Program Files\E\engine.exe" /S)"},
        CommandLineCase{"plain_arguments_unquoted",
                        "e.exe",
                        {{"/S"}, {"/WORKER"}, {R"(/JOB=C:\Temp\lumetra-installer-7-0)"}},
                        R"("e.exe" /S /WORKER /JOB=C:\Temp\lumetra-installer-7-0)"},
        CommandLineCase{"space_quotes_whole_argument",
                        "e.exe",
                        {{R"(/JOB=C:\Users\Ivan Petrov\Temp\lumetra-installer-7-0)"}},
                        R"("e.exe" "/JOB=C:\Users\Ivan Petrov\Temp\lumetra-installer-7-0")"},
        CommandLineCase{"tab_quotes_whole_argument", "e.exe", {{"a\tb"}}, "\"e.exe\" \"a\tb\""},
        CommandLineCase{"empty_argument_quoted", "e.exe", {{""}}, R"("e.exe" "")"},
        CommandLineCase{
            "trailing_backslashes_doubled_before_closing_quote", "e.exe", {{R"(C:\a b\)"}}, R"("e.exe" "C:\a b\\")"},
        CommandLineCase{"inner_quote_escaped", "e.exe", {{R"(say "hi")"}}, R"("e.exe" "say \"hi\"")"},
        CommandLineCase{"backslashes_before_quote", "e.exe", {{R"(a\"b)"}}, R"("e.exe" a\\\"b)"},
        CommandLineCase{"backslashes_elsewhere_literal", "e.exe", {{R"(a\\b)"}}, R"("e.exe" a\\b)"},
        CommandLineCase{"verbatim_argument_with_spaces_unquoted",
                        "e.exe",
                        {{"/S"}, {R"(_?=D:\My Games\Example\.RUSIK)", true}},
                        R"("e.exe" /S _?=D:\My Games\Example\.RUSIK)"},
        CommandLineCase{
            "non_ascii_kept", "e.exe", {{"/JOB=C:\\Пользователи\\Иван"}}, "\"e.exe\" /JOB=C:\\Пользователи\\Иван"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace installer::platform
