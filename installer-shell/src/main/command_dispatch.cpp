#include "main/command_dispatch.h"

#include <exception>

namespace installer {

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

void CommandDispatcher::dispatch(const std::string& name, const Json& args, WindowControl* window, PageReply reply) {
  const CommandRow* row = find_command(name);
  if (row == nullptr) {
    reply(false, Json(unknown_command_text(name)));
    return;
  }
  auto finish = [](const PageReply& reply, CommandAnswer answer) {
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
  pool_.submit([this, row, args, reply = std::move(reply), finish] {
    CommandContext context{session_, events_, services_, nullptr};
    finish(reply, run_command(*row, args, context));
  });
}

}  // namespace installer
