// The engine job runner the engine-driving commands (`run_operation`,
// `inspect_game`) take from their context: the job runs in the prefix its
// store names for the game when Wine runs it, is given up (the engine left
// running) when the window has closed, and is stopped before it starts when
// it needs rights this run lacks. The silence limit is the shell's own
// unless the end-to-end tests shorten it through the environment.
#pragma once

#include "engine/engine_job.h"
#include "kernel/command_context.h"

namespace installer {

EngineJobRunner command_engine_jobs(const CommandContext& context);

}  // namespace installer
