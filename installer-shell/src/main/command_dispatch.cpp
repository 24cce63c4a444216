#include "main/command_dispatch.h"

#include <array>
#include <exception>
#include <memory>

#include "discovery/inspect_and_browse_game.h"
#include "engine/engine_rights.h"
#include "engine/job_events.h"
#include "engine/restart_elevated.h"
#include "engine/run_operation.h"
#include "engine/wait_for_game_folder.h"
#include "kernel/capture_screenshot.h"
#include "kernel/close_and_minimize_window.h"
#include "kernel/end_operation.h"
#include "kernel/open_link_and_game_folder.h"
#include "kernel/package_info.h"
#include "kernel/page_protocol.h"  // generated from web/src/page-protocol.json
#include "launch/launch_game.h"

namespace installer {
namespace {

namespace protocol = page_protocol;

// The engine job of a task command, in the prefix its store names for the
// game when Wine runs it, given up (the engine left running)
// when the window has closed, and stopped before it starts when it needs
// rights this run lacks. The silence limit is the shell's own unless the
// end-to-end tests shorten it through the environment.
EngineJobRunner engine_jobs(const CommandContext& context) {
  const auto variable = context.services.environment_variable
                            ? context.services.environment_variable(kSilenceLimitVariable)
                            : std::nullopt;
  return with_rights_check(
      [stop = context.stop, silence = engine_silence_limit(variable), stores = context.services.stores](
          platform::EventSink& events, const EngineRequest& request) {
        EngineRequest paced = request;
        paced.pacing.silence_limit = silence;
        paced.stores = stores;
        return run_engine_job(events, paced, stop);
      },
      context.services.elevation, context.session.options.assets_folder);
}

CommandAnswer run_package_info(const CommandArgs&, CommandContext& context) { return package_info(context.session); }
CommandAnswer run_close_window(const CommandArgs&, CommandContext& context) { return close_window(context); }
CommandAnswer run_minimize_window(const CommandArgs&, CommandContext& context) { return minimize_window(context); }

// The page's optional "job" token goes back in every progress event of the
// command's engine job.
CommandAnswer run_run_operation(const CommandArgs& args, CommandContext& context) {
  JobTaggedEvents events(context.events, args.optional_string(protocol::run_operation_args::kJob));
  return run_operation(context.session, events,
                       OperationRequest{args.string(protocol::run_operation_args::kOperation),
                                        args.string(protocol::run_operation_args::kPath),
                                        args.string(protocol::run_operation_args::kGender),
                                        args.boolean(protocol::run_operation_args::kBackup)},
                       engine_jobs(context), context.services.processes);
}

CommandAnswer run_open_link(const CommandArgs& args, CommandContext& context) {
  return open_link(context.session, args.string(protocol::open_link_args::kKind),
                   args.optional_string(protocol::open_link_args::kUrl), context.services);
}
CommandAnswer run_open_game_folder(const CommandArgs& args, CommandContext& context) {
  return open_game_folder(args.string(protocol::open_game_folder_args::kPath), context.services);
}
CommandAnswer run_launch_game(const CommandArgs&, CommandContext& context) {
  return launch_game(context.session, launch_services(context.services, context.stop));
}

CommandAnswer run_inspect_game(const CommandArgs& args, CommandContext& context) {
  JobTaggedEvents events(context.events, args.optional_string(protocol::inspect_game_args::kJob));
  return inspect_game(inspection_input(context.session, args.string(protocol::inspect_game_args::kPath)), events,
                      store_sources(context.services), engine_jobs(context));
}
CommandAnswer run_browse_game(const CommandArgs&, CommandContext& context) { return browse_game(context.services); }

CommandAnswer run_restart_elevated(const CommandArgs& args, CommandContext& context) {
  return restart_elevated(context.session, context.services.elevation,
                          args.string(protocol::restart_elevated_args::kPath));
}

CommandAnswer run_end_operation(const CommandArgs&, CommandContext& context) { return end_operation(context.session); }
CommandAnswer run_wait_for_game_folder(const CommandArgs& args, CommandContext& context) {
  return wait_for_game_folder(args.string(protocol::wait_for_game_folder_args::kPath), context.stop);
}

CommandAnswer run_capture_screenshot(const CommandArgs& args, CommandContext& context) {
  return capture_screenshot(context, args.optional_string(protocol::capture_screenshot_args::kError));
}

constexpr std::array<ArgSpec, 0> kNoArgs{};
constexpr std::array<ArgSpec, 1> kCaptureScreenshotArgs{
    {{protocol::capture_screenshot_args::kError, ArgType::string, true}}};
constexpr std::array<ArgSpec, 2> kInspectGameArgs{{
    {protocol::inspect_game_args::kPath, ArgType::string},
    {protocol::inspect_game_args::kJob, ArgType::string, true},
}};
constexpr std::array<ArgSpec, 2> kOpenLinkArgs{{
    {protocol::open_link_args::kKind, ArgType::string},
    {protocol::open_link_args::kUrl, ArgType::string, true},
}};
constexpr std::array<ArgSpec, 1> kWaitForGameFolderArgs{
    {{protocol::wait_for_game_folder_args::kPath, ArgType::string}}};
constexpr std::array<ArgSpec, 1> kOpenGameFolderArgs{{{protocol::open_game_folder_args::kPath, ArgType::string}}};
constexpr std::array<ArgSpec, 1> kRestartElevatedArgs{{{protocol::restart_elevated_args::kPath, ArgType::string}}};
constexpr std::array<ArgSpec, 5> kRunOperationArgs{{
    {protocol::run_operation_args::kOperation, ArgType::string},
    {protocol::run_operation_args::kPath, ArgType::string},
    {protocol::run_operation_args::kGender, ArgType::string},
    {protocol::run_operation_args::kBackup, ArgType::boolean},
    {protocol::run_operation_args::kJob, ArgType::string, true},
}};

// Every page command; a name not listed here is refused like any unknown
// name. Names come from the page protocol's record, which a test holds to
// this table row for row.
const std::array<CommandRow, 13> kCommands{{
    {protocol::kPackageInfo, CommandThread::window, kNoArgs, run_package_info},
    {protocol::kCloseWindow, CommandThread::window, kNoArgs, run_close_window},
    {protocol::kMinimizeWindow, CommandThread::window, kNoArgs, run_minimize_window},
    {protocol::kRunOperation, CommandThread::task, kRunOperationArgs, run_run_operation},
    {protocol::kOpenLink, CommandThread::window, kOpenLinkArgs, run_open_link},
    {protocol::kOpenGameFolder, CommandThread::window, kOpenGameFolderArgs, run_open_game_folder},
    {protocol::kLaunchGame, CommandThread::task, kNoArgs, run_launch_game},
    {protocol::kInspectGame, CommandThread::task, kInspectGameArgs, run_inspect_game},
    {protocol::kBrowseGame, CommandThread::task, kNoArgs, run_browse_game},
    {protocol::kCaptureScreenshot, CommandThread::window, kCaptureScreenshotArgs, run_capture_screenshot},
    // The elevation prompt is system UI: it runs on a task's thread.
    {protocol::kRestartElevated, CommandThread::task, kRestartElevatedArgs, run_restart_elevated},
    {protocol::kEndOperation, CommandThread::window, kNoArgs, run_end_operation},
    {protocol::kWaitForGameFolder, CommandThread::task, kWaitForGameFolderArgs, run_wait_for_game_folder},
}};

std::string_view type_name(ArgType type) { return type == ArgType::string ? "a string" : "a boolean"; }

bool has_type(const Json& value, ArgType type) {
  return type == ArgType::string ? value.is_string() : value.is_boolean();
}

}  // namespace

const std::string& CommandArgs::string(std::string_view name) const {
  return values_.find(name)->second.get_ref<const std::string&>();
}

bool CommandArgs::boolean(std::string_view name) const { return values_.find(name)->second.get<bool>(); }

std::optional<std::string> CommandArgs::optional_string(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second.get<std::string>();
}

std::span<const CommandRow> command_table() { return kCommands; }

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::expected<CommandArgs, std::string> read_arguments(const CommandRow& row, const Json& args) {
  std::map<std::string, Json, std::less<>> values;
  for (const ArgSpec& arg : row.args) {
    const Json* value = nullptr;
    if (args.is_object()) {
      const auto it = args.find(std::string(arg.name));
      if (it != args.end()) value = &*it;
    }
    const bool absent = value == nullptr || value->is_null();
    if (absent && arg.optional) continue;
    if (value == nullptr) {
      return std::unexpected("invalid args `" + std::string(arg.name) + "` for command `" + std::string(row.name) +
                             "`: missing required argument");
    }
    if (!has_type(*value, arg.type)) {
      return std::unexpected("invalid args `" + std::string(arg.name) + "` for command `" + std::string(row.name) +
                             "`: expected " + std::string(type_name(arg.type)) + ", found " + value->type_name());
    }
    values.emplace(std::string(arg.name), *value);
  }
  return CommandArgs(std::move(values));
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

CommandAnswer run_command(const CommandRow& row, const Json& args, CommandContext& context) {
  auto read = read_arguments(row, args);
  if (!read) return std::unexpected(read.error());
  try {
    return row.run(*read, context);
  } catch (const std::exception& error) {
    return std::unexpected("Команда " + std::string(row.name) + " завершилась аварийно: " + error.what());
  } catch (...) {
    return std::unexpected("Команда " + std::string(row.name) + " завершилась аварийно");
  }
}

void CommandDispatcher::dispatch(const std::string& name, const Json& args, platform::WindowControl* window,
                                 platform::PageReply reply) {
  const CommandRow* row = find_command(name);
  if (row == nullptr) {
    reply(false, Json(unknown_command_text(name)));
    return;
  }
  auto finish = [](const platform::PageReply& reply, CommandAnswer answer) {
    if (answer) {
      reply(true, std::move(*answer));
    } else {
      reply(false, Json(answer.error()));
    }
  };
  if (row->thread == CommandThread::window) {
    CommandContext context{session_, events_, services_, window};
    finish(reply, run_command(*row, args, context));
    return;
  }
  // The reply is shared so that a refused start can still answer.
  auto shared_reply = std::make_shared<platform::PageReply>(std::move(reply));
  const bool started = tasks_.start([this, row, args, shared_reply, finish](std::stop_token stop) {
    CommandContext context{session_, events_, services_, nullptr, std::move(stop)};
    finish(*shared_reply, run_command(*row, args, context));
  });
  if (!started) (*shared_reply)(false, Json(std::string(kTooManyTasks)));
}

}  // namespace installer
