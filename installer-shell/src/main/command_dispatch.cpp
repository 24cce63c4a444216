#include "main/command_dispatch.h"

#include <exception>
#include <memory>

namespace installer {

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

CommandAnswer run_command(const CommandRow& row, const Json& args, CommandContext& context) {
  try {
    return row.run(args, context);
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
