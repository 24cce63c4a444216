// What a screenshot run needs from the window host: a picture of the page
// as PNG, the end of the program with an exit code, and a timer. All of it
// happens on the window thread, the one that owns the web view.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace installer {

class PageCapture {
 public:
  // The outcome of one capture: nothing, or the failure's text.
  using Done = std::function<void(std::expected<void, std::string> outcome)>;

  virtual ~PageCapture() = default;

  // Hands the capture to the window thread: create `target` (replacing a
  // file already there), write the page's current content into it as PNG,
  // then call `done` on the window thread. Fails only when the task cannot
  // be handed over.
  virtual std::expected<void, std::string> capture_png(std::string target, Done done) = 0;

  // Ends the event loop; the program then exits with `code`.
  virtual void request_exit(int code) = 0;

  // Runs `work` on the window thread once `delay` has passed.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace installer
