#include "main/program.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "discovery/bottles_store.h"
#include "discovery/lutris_store.h"
#include "kernel/linux_home.h"
#include "kernel/packed_program.h"
#include "kernel/session.h"
#include "main/command_dispatch.h"
#include "main/pack_command.h"
#include "main/package_check.h"
#include "main/package_claim.h"
#include "main/window_setup.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/error_dialog.h"
#include "platform/files.h"
#include "platform/process_list.h"
#include "platform/processes.h"
#include "platform/program_arguments.h"
#include "platform/single_instance.h"
#include "platform/temp_files.h"
#include "platform/web_view_host.h"

namespace installer {

int run_program(const std::vector<std::string>& args) { return run_program(args, platform::create_web_view_host); }

namespace {

// The package check: a report on the console and a status, no window.
int run_package_check(const std::string& folder, const RunOptions& options) {
  platform::ReportStreams streams;
  const PackageCheck check = check_package_folder(folder, options.mode);
  if (options.json_report) {
    streams.output(package_check_json(folder, check).dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  } else if (check.readable) {
    streams.output(package_check_text(folder, check));
  } else {
    streams.error(package_check_text(folder, check));
  }
  return package_check_status(check);
}

}  // namespace

platform::HostOptions host_options(const RunOptions& options) {
  return {options.automation, options.kind == RunKind::screenshot, {}};
}

namespace {

// The package folder in its canonical form, so that every spelling of one
// folder is one package.
std::string instance_key(const std::string& assets_folder) {
  return platform::final_path(assets_folder).value_or(assets_folder);
}

// The program's own payload, when it is a packed installer.
struct OwnPayload {
  std::filesystem::path program;
  platform::FileReader reader;
  payload::Trailer trailer;
};

std::expected<std::optional<OwnPayload>, std::string> own_payload() {
  auto program = platform::own_program_file();
  // A program that cannot find itself runs as a plain shell.
  if (!program) return std::nullopt;
  auto reader = platform::FileReader::open(*program);
  if (!reader) return std::nullopt;
  auto trailer = find_payload(*reader);
  if (!trailer) return std::unexpected(trailer.error());
  const std::optional<payload::Trailer>& found = *trailer;
  if (!found) return std::nullopt;
  return OwnPayload{*program, std::move(*reader), *found};
}

// A packed program opened with this one (its file need not be executable,
// as a download is not): its payload stands for the program's own. A file
// without one is said so, and nothing runs.
std::expected<std::optional<OwnPayload>, std::string> opened_payload(const std::filesystem::path& file) {
  const std::string shown = platform::path_text(file);
  auto reader = platform::FileReader::open(file);
  if (!reader) return std::unexpected("Не удалось открыть файл " + shown + ": " + reader.error());
  auto trailer = find_payload(*reader);
  if (!trailer) return std::unexpected(trailer.error());
  const std::optional<payload::Trailer>& found = *trailer;
  if (!found)
    return std::unexpected("В файле " + shown +
                           " нет пакета перевода: откройте собранный установщик перевода или папку пакета.");
  return OwnPayload{file, std::move(*reader), *found};
}

// The path given without an option, when "--assets" is not there: a folder
// is the package folder, anything else a packed program.
std::optional<std::filesystem::path> opened_file(const std::vector<std::string>& args, RunOptions& options) {
  if (!options.opened || option_value(args, "--assets")) return std::nullopt;
  std::filesystem::path path = platform::to_path(*options.opened);
  std::error_code failed;
  if (std::filesystem::is_directory(path, failed)) {
    options.assets_folder = *options.opened;
    return std::nullopt;
  }
  return path;
}

// Unpacks the payload into a folder of its own, first removing what runs
// of this program that were killed left behind.
std::expected<UnpackedPayload, std::string> unpack_own_payload(const OwnPayload& own) {
  auto temporary = platform::temporary_folder();
  if (!temporary) return std::unexpected(temporary.error());
  const std::uint32_t self = platform::current_process_id();
  const auto processes = platform::list_processes();
  (void)remove_leftover_unpack_folders(*temporary, own.trailer, self, [&](std::uint32_t id) {
    // Without the list every folder counts as in use.
    if (!processes) return true;
    return std::any_of(processes->begin(), processes->end(),
                       [id](const platform::ProcessEntry& entry) { return entry.id == id; });
  });
  return unpack_payload(own.reader, own.trailer, *temporary, self);
}

// The unpacked package, engine and run record stand where the command
// line gave none: what the player types still wins.
void take_unpacked(const UnpackedPayload& unpacked, const std::vector<std::string>& args, RunOptions& options) {
  if (!option_value(args, "--assets")) options.assets_folder = platform::path_text(unpacked.package_folder());
  if (!option_value(args, "--engine") && !options.screenshot_target) {
    options.engine = platform::path_text(unpacked.engine());
  }
  options.unpacked = !option_value(args, "--assets") && !option_value(args, "--engine");
  options.job_folder_base = platform::path_text(unpacked.folder());
  for (const auto& [path, identity] : unpacked.held_programs()) {
    options.unpacked_programs.emplace_back(platform::path_text(path), identity);
  }
  if (!option_value(args, "--mode")) options.mode = unpacked.index().mode;
  if (!option_value(args, "--title") && unpacked.index().title) options.title = unpacked.index().title;
}

// A failure before the window: one line on standard error and, for a
// player who has no console, the same in a dialog.
int startup_failure(const std::string& text, const RunOptions& options) {
  std::cerr << text << std::endl;
  if (options.kind != RunKind::screenshot) platform::show_startup_failure(text);
  return 1;
}

}  // namespace

int run_program(const std::vector<std::string>& args, const WebViewHostFactory& create_host) {
  RunOptions options = read_run_options(args);
  if (options.pack) return run_pack(options);
  if (options.check_package) return run_package_check(*options.check_package, options);
  const RunKind kind = options.kind;

  const std::optional<std::filesystem::path> opened = opened_file(args, options);
  auto own = opened ? opened_payload(*opened) : own_payload();
  if (!own) return startup_failure(own.error(), options);
  const std::optional<OwnPayload>& packed = *own;

  // One window per package: a second start hands over to the first and
  // ends before any window or web view is made (a packed program: before
  // it unpacks, the program's own file being the package). Screenshot runs
  // draw unseen and are not counted; without a way to claim, the shell runs.
  std::unique_ptr<PackageClaim> instance;
  if (kind != RunKind::screenshot) {
    std::string key = packed && !option_value(args, "--assets") ? instance_key(platform::path_text(packed->program))
                                                                : instance_key(options.assets_folder);
    auto claimed = platform::claim_instance(key);
    if (claimed && !*claimed) return 0;
    if (claimed) instance = std::make_unique<PackageClaim>(std::move(key), std::move(*claimed));
  }

  // Declared before everything that may use its files (the session, the
  // host, the dispatcher's tasks), so it is removed after all of them.
  std::optional<UnpackedPayload> unpacked;
  platform::HostOptions made_with = host_options(options);
  if (packed) {
    auto unpacking = unpack_own_payload(*packed);
    if (!unpacking) return startup_failure(unpacking.error(), options);
    unpacked.emplace(std::move(*unpacking));
    take_unpacked(*unpacked, args, options);
    if (auto loader = unpacked->loader_folder()) made_with.loader_folder = platform::path_text(*loader);
  }
  // Made by this run when it restarts elevated, with its account's rights.
  if (kind == RunKind::normal) options.elevated_data_folder = platform::data_folder_for_elevated_copy();
  Session session;
  fill_session(options, session);

  // The screenshot run's web view needs its own data folder; without it
  // the run stops before any window (or display) is asked for.
  auto data_folder = web_view_data_folder(options);
  if (!data_folder) {
    std::cerr << data_folder.error() << std::endl;
    return 1;
  }
  auto host = create_host(made_with);
  if (!host) {
    std::cerr << "Не удалось открыть установщик: " << host.error() << std::endl;
    return 1;
  }

  // A Lutris game's own prefix and a bottle's or a Lutris game's own Wine, read when a Windows
  // program for the game starts (the records may change while the shell
  // runs).
  StoreLookups stores{
      [](std::string_view game_path) {
        return lutris_game_prefix(read_linux_home(platform::environment_variable), game_path);
      },
      [](std::string_view prefix) -> PrefixWine {
        const LinuxHome home = read_linux_home(platform::environment_variable);
        auto wine = bottle_wine(home, prefix);
        if (!wine || *wine) return wine;
        return lutris_prefix_wine(home, prefix);
      },
  };
  SystemServices services = system_services(&(*host)->folder_picker(), std::move(stores));
  services.screen_capture = (*host)->screen_capture();
  if (instance) {
    // The elevated successor takes the package over from this shell; one
    // that ends or shows no window leaves it to this shell again.
    services.elevation.restart = [restart = services.elevation.restart,
                                  claim = instance.get()](const std::vector<std::string>& arguments) {
      return claim->hand_over([&restart, &arguments] { return restart(arguments); });
    };
  }
  // Declared after the host, the session and the services, so its tasks
  // are told to stop and joined before any of those goes.
  CommandDispatcher dispatcher(session, (*host)->events(), services);

  platform::WebViewHostHandlers handlers;
  handlers.finish_setup = [kind, &instance](platform::MainWindow& window) {
    auto finished = finish_window_setup(window, kind);
    if (finished && instance) instance->on_activate([&window] { window.bring_to_front(); });
    return finished;
  };
  handlers.on_window_event = [kind, &session](platform::WindowEvent event, platform::MainWindow& window) {
    return handle_window_event(event, kind, session, window);
  };
  handlers.on_page_call = [&dispatcher](const std::string& command, const Json& call_args,
                                        platform::WindowControl& window, platform::PageReply reply) {
    dispatcher.dispatch(command, call_args, &window, std::move(reply));
  };

  platform::WindowSettings window{std::string(kWindowLabel),
                                  std::string(kProductName),
                                  page_address(options),
                                  creation_size(options),
                                  *data_folder,
                                  kind == RunKind::screenshot};
  const int status = (*host)->run(window, std::move(handlers));
  if (instance) instance->on_activate({});
  return status;
}

}  // namespace installer
