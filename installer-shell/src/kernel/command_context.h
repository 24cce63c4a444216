// What a page command receives besides its arguments: the Session, the way
// to emit events to the page, and the host facilities it may use.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/session.h"
#include "platform/folder_picker.h"
#include "platform/host_window.h"
#include "platform/page_capture.h"
#include "platform/page_bridge.h"
#include "text/json.h"

namespace installer {

using CommandAnswer = std::expected<Json, std::string>;

// Host facilities used by commands; later commands add theirs here.
struct HostServices {
  FolderPicker* folder_picker = nullptr;
  PageCapture* page_capture = nullptr;
};

struct CommandContext {
  Session& session;
  EventSink& events;
  HostServices& services;
  WindowControl* window = nullptr;  // set for window-thread commands
};

}  // namespace installer
