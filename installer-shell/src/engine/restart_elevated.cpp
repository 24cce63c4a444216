#include "engine/restart_elevated.h"

#include "engine/run_operation.h"
#include "platform/elevation.h"

namespace installer {

CommandAnswer restart_elevated(const Session& session, const ElevationServices& elevation) {
  // Only the rights of a run the player already sees, never in the middle
  // of an operation, and only once: an elevated shell never asks again.
  if (session.busy.load()) return std::unexpected(std::string(kOperationRunning));
  if (session.options.preview || session.is_screenshot_run() || !elevation.available()) {
    return std::unexpected(std::string(platform::kElevationUnavailable));
  }
  if (elevation.elevated()) return std::unexpected(std::string(kAlreadyElevated));
  const auto restarted = elevation.restart();
  if (!restarted) return std::unexpected(restarted.error());
  return Json(nullptr);
}

}  // namespace installer
