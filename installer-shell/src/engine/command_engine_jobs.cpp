#include "engine/command_engine_jobs.h"

#include "engine/engine_rights.h"

namespace installer {
namespace {

// The identity a program had when a packed run unpacked it; none for a
// program the run did not unpack.
std::optional<platform::FileIdentity> unpacked_identity(
    const std::vector<std::pair<std::string, platform::FileIdentity>>& programs, const std::string& engine) {
  const std::filesystem::path wanted = platform::to_path(engine).lexically_normal();
  for (const auto& [path, identity] : programs) {
    if (platform::to_path(path).lexically_normal() == wanted) return identity;
  }
  return std::nullopt;
}

}  // namespace

EngineJobRunner command_engine_jobs(const CommandContext& context) {
  const auto variable = context.services.environment_variable
                            ? context.services.environment_variable(kSilenceLimitVariable)
                            : std::nullopt;
  return with_rights_check(
      [stop = context.stop, silence = engine_silence_limit(variable), stores = context.services.stores,
       base = context.session.options.job_folder_base, programs = context.session.options.unpacked_programs](
          platform::EventSink& events, const EngineRequest& request) {
        EngineRequest paced = request;
        paced.pacing.silence_limit = silence;
        paced.stores = stores;
        paced.job_folder_base = base;
        paced.engine_identity = unpacked_identity(programs, request.engine);
        return run_engine_job(events, paced, stop);
      },
      context.services.elevation, context.session.options.assets_folder);
}

}  // namespace installer
