// What a web view host does with one message from the page's bridge: a call
// goes to the shell with a reply that becomes the script settling it; a
// start-dragging request goes to the window; anything else is dropped.
// Shared by the web view hosts, whatever carries the texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/web_view_host.h"

namespace installer::platform {

struct PageMessageTargets {
  // The shell's command entry (WebViewHostHandlers::on_page_call).
  const WebViewHostHandlers* handlers = nullptr;
  WindowControl* window = nullptr;
  // Runs a script in the page; called from any thread, so the host hands
  // it to its window thread.
  std::function<void(std::string script)> run_script;
  std::function<void()> start_dragging;
};

void route_page_message(std::string_view text, const PageMessageTargets& targets);

}  // namespace installer::platform
