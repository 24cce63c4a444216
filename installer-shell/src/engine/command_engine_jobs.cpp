#include "engine/command_engine_jobs.h"

#include "engine/engine_rights.h"

namespace installer {

EngineJobRunner command_engine_jobs(const CommandContext& context) {
  const auto variable = context.services.environment_variable
                            ? context.services.environment_variable(kSilenceLimitVariable)
                            : std::nullopt;
  return with_rights_check(
      [stop = context.stop, silence = engine_silence_limit(variable), stores = context.services.stores,
       base = context.session.options.job_folder_base](platform::EventSink& events, const EngineRequest& request) {
        EngineRequest paced = request;
        paced.pacing.silence_limit = silence;
        paced.stores = stores;
        paced.job_folder_base = base;
        return run_engine_job(events, paced, stop);
      },
      context.services.elevation, context.session.options.assets_folder);
}

}  // namespace installer
