#include "kernel/session.h"

namespace installer {

void fill_session(const RunOptions& options, Session& session) {
  session.preview = options.preview;
  session.screenshot_target = options.screenshot_target;
  session.assets_folder = options.assets_folder;
  session.engine = options.engine;
  session.mode = options.mode;
  session.game_root = options.game_root;
}

}  // namespace installer
