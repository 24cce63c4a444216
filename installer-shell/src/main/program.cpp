#include "main/program.h"

#include <expected>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "kernel/session.h"
#include "main/command_dispatch.h"
#include "main/package_check.h"
#include "main/package_claim.h"
#include "main/window_setup.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/single_instance.h"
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
  return {options.automation, options.kind == RunKind::screenshot};
}

namespace {

// The package folder in its canonical form, so that every spelling of one
// folder is one package.
std::string instance_key(const std::string& assets_folder) {
  return platform::final_path(assets_folder).value_or(assets_folder);
}

}  // namespace

int run_program(const std::vector<std::string>& args, const WebViewHostFactory& create_host) {
  const RunOptions options = read_run_options(args);
  if (options.check_package) return run_package_check(*options.check_package, options);
  const RunKind kind = options.kind;
  Session session;
  fill_session(options, session);

  // One window per package: a second start hands over to the first and
  // ends before any window or web view is made. Screenshot runs draw
  // unseen and are not counted; without a way to claim, the shell runs.
  std::unique_ptr<PackageClaim> instance;
  if (kind != RunKind::screenshot) {
    std::string key = instance_key(session.options.assets_folder);
    auto claimed = platform::claim_instance(key);
    if (claimed && !*claimed) return 0;
    if (claimed) instance = std::make_unique<PackageClaim>(std::move(key), std::move(*claimed));
  }

  // The screenshot run's web view needs its own data folder; without it
  // the run stops before any window (or display) is asked for.
  auto data_folder = web_view_data_folder(options);
  if (!data_folder) {
    std::cerr << data_folder.error() << std::endl;
    return 1;
  }
  auto host = create_host(host_options(options));
  if (!host) {
    std::cerr << "Не удалось открыть установщик: " << host.error() << std::endl;
    return 1;
  }

  SystemServices services = system_services(&(*host)->folder_picker());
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
