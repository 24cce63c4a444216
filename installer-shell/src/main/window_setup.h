// The window "main": its page address, its size at creation, its web view's
// data folder, and fitting it to the monitor's work area. The window operations come from the host
// through MainWindow, so the rules here are plain code.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kernel/session.h"
#include "platform/main_window.h"

namespace installer {

inline constexpr std::string_view kProductName = "Русификатор от Tallowen";
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kNoScreenshotProfile = "Не задан каталог WebView2 для скриншота";

// Pure: the content size in physical pixels for a monitor.
platform::PhysicalSize fitted_content_size(const platform::MonitorInfo& monitor);

// Resizes the window when its content size differs from the fit.
std::expected<void, std::string> fit_window_to_monitor(platform::MainWindow& window);

// The run's page, e.g. "installer.html?preview=1&title=%D0%90".
std::string page_address(const RunOptions& options);

// Logical content size at creation (compact layout only outside screenshot runs).
platform::LogicalSize creation_size(const RunOptions& options);

// The web view's data folder for this run: "--screenshot-profile" in a
// screenshot run (required there; a relative one is made absolute against
// the working folder); in other runs the one "--web-view-data" hands an
// elevated copy, else nullopt (the host's own).
std::expected<std::optional<std::string>, std::string> web_view_data_folder(const RunOptions& options);

// Upper-case percent-encoding of every UTF-8 byte.
std::string percent_encode_all(std::string_view text);

// Steps after creation: fit (normal run), centre, show.
std::expected<void, std::string> finish_window_setup(platform::MainWindow& window, RunKind kind);

// Returns false when a close request must be vetoed.
bool handle_window_event(platform::WindowEvent event, RunKind kind, const Session& session,
                         platform::MainWindow& window);

}  // namespace installer
