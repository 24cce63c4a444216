// The run's options: the command line read once at start-up into one
// record, which the program hands down (the Session, the window's page and
// size, the web view's data folder, the host's own options).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace installer {

enum class RunKind { normal, preview, screenshot };

// Texts are kept exactly as given (paths as UTF-8); nothing is checked here.
struct RunOptions {
  RunKind kind = RunKind::normal;     // "--screenshot" with a value wins over "--preview"
  bool preview = false;               // "--preview" anywhere, a value included
  std::string assets_folder;          // "--assets", else empty
  std::string mode = "install";       // "--mode", stored unchanged
  std::string game_root;              // "--game-root", else empty
  std::optional<std::string> engine;  // "--engine"; never in screenshot runs
  // The package and engine above were unpacked from the program's own
  // payload (a packed program), into a folder that ends with this run.
  bool unpacked = false;
  // A packed run's unpack folder, where its engine jobs make their job
  // folders (out of every other account's and program's reach).
  std::optional<std::string> job_folder_base;
  // The programs a packed run unpacked, each with the identity it had:
  // one is started only while its path still names that very file.
  std::vector<std::pair<std::string, platform::FileIdentity>> unpacked_programs;
  std::optional<std::string> screenshot_target;   // "--screenshot"
  std::optional<std::string> screenshot_profile;  // "--screenshot-profile", as given
  // "--web-view-data": the web view's data folder, which the first window
  // hands an elevated copy (one the desktop's user, whose rights the web
  // view's own processes have, may write).
  std::optional<std::string> web_view_data;
  // The folder this run hands an elevated copy of itself as its web view's
  // data folder (made by this run, with its account's rights); none where
  // the system has no such restart.
  std::optional<std::string> elevated_data_folder;
  // The preview's page options, as given.
  std::optional<std::string> layout;  // "--layout"
  std::optional<std::string> state;   // "--state"
  std::optional<std::string> title;   // "--title"
  bool automation = false;            // "--automation": a WebDriver session may drive the page
  // "--check-package": check this package folder, print the findings and
  // end, with no window; "--json" prints them as one JSON document.
  std::optional<std::string> check_package;
  bool json_report = false;
  // "--pack": pack this package folder, "--engine" and the program named
  // by "--shell" (else this one) into the one program "--output" names,
  // with no window.
  std::optional<std::string> pack;
  std::optional<std::string> output;
  std::optional<std::string> shell;
  // The first argument that is neither an option's name nor its value: a
  // package folder (as "--assets") or a packed program to unpack and run,
  // as a file manager's "Open with" passes it.
  std::optional<std::string> opened;
};

// The value of one option: the argument right after the first argument equal
// to `name`. `args` includes the program path.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name);

RunOptions read_run_options(const std::vector<std::string>& args);

}  // namespace installer
