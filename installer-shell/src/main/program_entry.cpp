// The program: reads the command line into the Session, registers it with
// the window host together with the command table and the window handlers,
// and runs the host until the window closes.
#include <cstdio>
#include <iostream>

#include "main/command_dispatch.h"
#include "kernel/session.h"
#include "main/screenshot_command.h"
#include "main/window_setup.h"
#include "platform/program_arguments.h"
#include "platform/window_host.h"

int main(int argc, char** argv) {
  auto args = platform::program_arguments(argc, argv);
  if (!args) {
    std::cerr << args.error() << '\n';
    return 1;
  }
  installer::Session session;
  installer::read_command_line(*args, session);
  const installer::RunKind kind = installer::run_kind_of(*args);

  // A screenshot run without its profile folder stops before any window.
  auto data_folder = installer::web_view_data_folder(*args);
  if (!data_folder) {
    std::cerr << data_folder.error() << std::endl;
    return 1;
  }

  auto host = platform::create_window_host(*args);
  if (!host) {
    std::cerr << "Не удалось открыть установщик: " << host.error() << std::endl;
    return 1;
  }

  installer::SystemServices services = installer::system_services(&(*host)->folder_picker());
  services.page_capture = &(*host)->page_capture();
  installer::TaskPool pool(8);
  installer::CommandDispatcher dispatcher(session, (*host)->events(), services, pool);

  platform::WindowHostHandlers handlers;
  handlers.finish_setup = [kind, &services](installer::HostWindow& window) {
    // A page that never asks for its picture must not keep a hidden program alive.
    if (kind == installer::RunKind::screenshot) installer::arm_capture_time_limit(*services.page_capture, std::cerr);
    return installer::finish_window_setup(window, kind);
  };
  handlers.on_window_event = [kind, &session](installer::WindowEvent event, installer::HostWindow& window) {
    return installer::handle_window_event(event, kind, session, window);
  };
  handlers.on_page_call = [&dispatcher](const std::string& command, const installer::Json& call_args,
                                        installer::WindowControl& window, installer::PageReply reply) {
    dispatcher.dispatch(command, call_args, &window, std::move(reply));
  };

  const platform::WindowSpec window{std::string(installer::kWindowLabel), std::string(installer::kProductName),
                                    installer::page_address(*args), installer::creation_size(*args), *data_folder,
                                    kind == installer::RunKind::screenshot};
  return (*host)->run(window, std::move(handlers));
}
