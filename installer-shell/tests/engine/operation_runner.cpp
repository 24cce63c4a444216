// A shell without a window for the tests of an ended shell: called as
//   operation_runner <engine> <game folder>
// it installs into the game folder through run_operation and the real
// engine job, as the shell does, and exits with 0 once that succeeds. The
// tests end it while its engine works, as the task manager would.
#include "engine/run_operation.h"
#include "kernel/system_services.h"
#include "support/event_sinks.h"
#include "support/helper_entry.h"

int helper_main(const std::vector<std::string>& args) {
  if (args.size() < 3) return 90;
  installer::Session session;
  session.options.engine = args[1];
  installer::test_support::NoEvents events;
  const auto answer = installer::run_operation(
      session, events, {"install", args[2], "", false},
      [](installer::platform::EventSink& sink, const installer::EngineRequest& request) {
        return installer::run_engine_job(sink, request);
      },
      installer::system_services(nullptr).processes);
  return answer && (*answer)["status"] == "success" ? 0 : 1;
}
