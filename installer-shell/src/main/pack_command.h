// The translation author's pack ("--pack"): the package folder, the engine
// and the shell's program (on Windows with the WebView2 loader) made into
// the one program a player starts. No window: the package check runs
// first and a package with findings is refused with the check's report;
// then one line says what was written.
#pragma once

#include <string>

#include "kernel/run_options.h"

namespace installer {

// "--pack" needs these; without them the author is told which is missing.
inline constexpr std::string_view kPackUsage =
    "Использование: lumetra-installer --pack <папка пакета> --engine <программа движка> --output <файл> "
    "[--mode install|uninstall] [--title <текст>] [--shell <программа установщика>]";

// The exit status: 0 written, 1 the package has findings (or the pack
// failed), 2 the package folder cannot be read or an option is missing.
int run_pack(const RunOptions& options);

}  // namespace installer
