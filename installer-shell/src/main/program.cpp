#include "main/program.h"

#include <iostream>

#include "kernel/session.h"
#include "main/command_dispatch.h"
#include "main/package_check.h"
#include "main/screenshot_command.h"
#include "main/window_setup.h"
#include "platform/console.h"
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

int run_program(const std::vector<std::string>& args, const WebViewHostFactory& create_host) {
  const RunOptions options = read_run_options(args);
  if (options.check_package) return run_package_check(*options.check_package, options);
  const RunKind kind = options.kind;
  Session session;
  fill_session(options, session);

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
  // Declared after the host, the session and the services, so its tasks
  // are told to stop and joined before any of those goes.
  CommandDispatcher dispatcher(session, (*host)->events(), services);

  platform::WebViewHostHandlers handlers;
  handlers.finish_setup = [kind](platform::MainWindow& window) { return finish_window_setup(window, kind); };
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
  return (*host)->run(window, std::move(handlers));
}

}  // namespace installer
