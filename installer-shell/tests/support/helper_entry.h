// The entry of the tests' helper programs (argument_probe, scripted_engine),
// written once. The library installer_helper_entry defines the program's
// main (wmain on Windows, where the arguments arrive as UTF-16, so
// non-ASCII paths survive) and hands the arguments, program path included,
// as UTF-8 to helper_main, which each helper defines. On Windows an
// unpaired surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <vector>

int helper_main(const std::vector<std::string>& args);
