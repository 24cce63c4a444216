// The window "main" as the web view host hands it out to the shell's window
// rules and window commands: sizes,
// the monitor it stands on, the operations the set-up and the event handler
// use, and the two operations page commands may ask of the calling window.
// Each web view host implements them for its own toolkit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace installer::platform {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct MonitorInfo {
  double work_width = 0;  // physical pixels, without the task bar
  double work_height = 0;
  double scale = 1;
};

// Window operations the set-up and the event handler need.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual std::expected<std::optional<MonitorInfo>, std::string> current_monitor() = 0;
  virtual std::expected<PhysicalSize, std::string> content_size() = 0;
  virtual std::expected<void, std::string> set_content_size(PhysicalSize size) = 0;
  virtual std::expected<void, std::string> center() = 0;
  virtual std::expected<void, std::string> show() = 0;
  // Brings the shown window to the front, restored when minimised, for a
  // later start of the same package. Hosts whose later start does this
  // itself keep the default.
  virtual void bring_to_front() {}
};

enum class WindowEvent { close_requested, moved, scale_changed, other };

// The calling window, as the window commands see it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual std::expected<void, std::string> minimize() = 0;
  virtual std::expected<void, std::string> close() = 0;
};

}  // namespace installer::platform
