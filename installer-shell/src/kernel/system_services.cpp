/*
 * Binds the seams of SystemServices to the platform's real calls, mostly through thin lambdas that
 * convert between UTF-8 text and native paths. Starting a program does more: it first asks whether
 * the file needs Wine and, if so, starts the command built for that. The screen capture is not set
 * here and stays null.
 */
#include "kernel/system_services.h"

#include <thread>
#include <utility>

#include "kernel/wine.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "platform/shell_open.h"

namespace installer {

SystemServices system_services(platform::FolderPicker* folder_picker, StoreLookups stores) {
  SystemServices services;
  services.processes = {
      [] { return platform::list_processes(); },
      [](std::uint32_t id) -> std::optional<std::string> {
        // The platform answers with a native path; callers get text, or none when the image cannot
        // be told.
        auto image = platform::process_image_path(id);
        if (!image) return std::nullopt;
        return platform::path_text(*image);
      },
      [](std::uint32_t id) { return platform::process_program_argument(id); },
      [](std::uint32_t id) { return platform::process_command_line(id); },
  };
  services.clock = {
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
  };
  services.open_with_shell = [](std::string_view target) { return platform::open_with_shell(target); };
  // The lookups are captured by copy because the closure outlives this call and the parameter
  // itself is moved into the record further down.
  services.start_program = [stores](const std::string& program,
                                    const std::string& folder) -> std::expected<void, std::string> {
    // The program's own path doubles as the game path, so the prefix is looked for from the
    // program's location upwards.
    const auto wine = wine_for_program(program, program, stores);
    // Two layers are tested: the outer one holds an error, which ends the start, and an empty
    // inner one means the program needs no Wine and is started directly.
    if (!wine) return std::unexpected(wine.error());
    if (!*wine) return platform::start_program(platform::to_path(program), platform::to_path(folder));
    const WineCommand command = wine_command(**wine, program, {});
    std::vector<std::string> arguments;
    arguments.reserve(command.arguments.size());
    for (const auto& argument : command.arguments) arguments.push_back(argument.text);
    // What starts is the command's own program, with the Windows program among its arguments, yet
    // still in the folder the caller asked for.
    return platform::start_program(platform::to_path(command.program), platform::to_path(folder), arguments);
  };
  services.start_launcher = [](const std::string& program, const std::vector<std::string>& arguments) {
    return platform::start_program(platform::to_path(program), platform::to_path("/"), arguments);
  };
  // The record does not own the registry or the folder picker; it merely points at them.
  services.registry = &platform::system_registry();
  services.environment_variable = [](std::string_view name) { return platform::environment_variable(name); };
  services.elevation = {
      [] { return platform::elevation_available(); },
      [] { return platform::process_elevated(); },
      [] { return platform::elevation_as_other_account(); },
      [](const std::vector<std::string>& arguments) { return platform::restart_elevated(arguments); },
  };
  services.folder_picker = folder_picker;
  services.stores = std::move(stores);
  return services;
}

}  // namespace installer
