// What the shell sends to the page: the reply that settles one call, and
// named events. The floors above the platform speak to the page through
// these two alone, whatever web view carries them.
#pragma once

#include <functional>
#include <string_view>

#include "text/json.h"

namespace installer::platform {

// Settles one page call: ok=true with the command's JSON value, ok=false
// with the error text as a JSON string. May be called from any thread.
using PageReply = std::function<void(bool ok, Json value)>;

// Emits a named event to the page; callable from any thread. An event the
// page can no longer receive (the window is gone) is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace installer::platform
