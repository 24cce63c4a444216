#include "main/window_setup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "kernel/close_window.h"
#include "main/window_sizes.h"  // generated from web/src/window-sizes.json
#include "platform/files.h"

namespace installer {
using platform::LogicalSize;
namespace {

constexpr LogicalSize kFullBase{window_sizes::kFullWidth, window_sizes::kFullHeight};
constexpr LogicalSize kCompactBase{window_sizes::kCompactWidth, window_sizes::kCompactHeight};

std::uint32_t clamp_pixels(double value) {
  const double floored = std::floor(value);
  if (!(floored > 0)) return 0;
  if (floored > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(floored);
}

}  // namespace

platform::PhysicalSize fitted_content_size(const platform::MonitorInfo& monitor) {
  const double scale = monitor.scale > 0 ? monitor.scale : 1;
  const double work_w = monitor.work_width / scale;
  const double work_h = monitor.work_height / scale;
  const platform::LogicalSize base =
      (work_w >= kFullBase.width && work_h >= kFullBase.height) ? kFullBase : kCompactBase;
  const double factor = std::min({work_w / base.width, work_h / base.height, 1.0});
  return {clamp_pixels(base.width * factor * scale), clamp_pixels(base.height * factor * scale)};
}

std::expected<void, std::string> fit_window_to_monitor(platform::MainWindow& window) {
  auto monitor = window.current_monitor();
  if (!monitor) return std::unexpected(monitor.error());
  const std::optional<platform::MonitorInfo>& info = *monitor;
  if (!info.has_value()) return {};
  const platform::PhysicalSize target = fitted_content_size(*info);
  auto current = window.content_size();
  if (!current) return std::unexpected(current.error());
  if (*current == target) return {};
  return window.set_content_size(target);
}

std::string percent_encode_all(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string page_address(const RunOptions& options) {
  switch (options.kind) {
    case RunKind::screenshot:
      return "installer.html?capture=1";
    case RunKind::normal:
      return "installer.html";
    case RunKind::preview:
      break;
  }
  std::string address = "installer.html?preview=1";
  const std::pair<std::string_view, const std::optional<std::string>&> page_options[] = {
      {"layout", options.layout}, {"state", options.state}, {"title", options.title}};
  for (const auto& [name, value] : page_options) {
    if (value) address += "&" + std::string(name) + "=" + percent_encode_all(*value);
  }
  return address;
}

platform::LogicalSize creation_size(const RunOptions& options) {
  const bool compact = options.kind != RunKind::screenshot && options.layout == "compact";
  return compact ? kCompactBase : kFullBase;
}

std::expected<void, std::string> finish_window_setup(platform::MainWindow& window, RunKind kind) {
  // A screenshot run keeps its window hidden at its creation size.
  if (kind == RunKind::screenshot) return {};
  if (kind == RunKind::normal) {
    if (auto fitted = fit_window_to_monitor(window); !fitted) return fitted;
  }
  if (auto centred = window.center(); !centred) return centred;
  return window.show();
}

bool handle_window_event(platform::WindowEvent event, RunKind kind, const Session& session,
                         platform::MainWindow& window) {
  switch (event) {
    case platform::WindowEvent::close_requested:
      return close_request_allowed(session);
    case platform::WindowEvent::moved:
    case platform::WindowEvent::scale_changed:
      // Dragged to another monitor: refit there. Errors keep the old size.
      if (kind == RunKind::normal) (void)fit_window_to_monitor(window);
      return true;
    case platform::WindowEvent::other:
      return true;
  }
  return true;
}

std::expected<std::optional<std::string>, std::string> web_view_data_folder(const RunOptions& options) {
  if (options.kind != RunKind::screenshot) return options.web_view_data;
  const auto& profile = options.screenshot_profile;
  if (!profile) return std::unexpected(std::string(kNoScreenshotProfile));
  // Against the working folder, as the picture's path is: the web view
  // would take a relative folder against the program's own.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(platform::to_path(*profile), error);
  if (error) return profile;
  return platform::path_text(absolute);
}

}  // namespace installer
