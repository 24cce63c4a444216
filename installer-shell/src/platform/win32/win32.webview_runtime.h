// The one place the web view host meets the WebView2 runtime: the installed
// runtime's version, the environment's creation, and the dialogs that tell
// a player (who has no console) why the program ended. The program hands
// in the loader's functions and the real dialogs (loader_runtime()); tests
// hand in stand-ins. The loader (WebView2Loader.dll) is no import of the
// program: it is loaded when the host is made, from the program's own
// folder only, so a program started without it can say so itself.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web_view_host.h"

namespace installer::platform {

struct WebViewRuntime {
  // The installed runtime's version ("120.0.2210.91"), nullopt when none.
  std::function<std::optional<std::wstring>()> installed_version;
  // CreateCoreWebView2EnvironmentWithOptions without the browser folder.
  std::function<HRESULT(const wchar_t* data_folder, ICoreWebView2EnvironmentOptions* options,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created)>
      create_environment;
  // CompareBrowserVersions: below, at or above 0 as `a` is older than, the
  // same as or newer than `b`; nullopt when they cannot be compared.
  std::function<std::optional<int>(const wchar_t* a, const wchar_t* b)> compare_versions;
  // The modal dialogs: no runtime (outdated = false) or one older than the
  // program needs (outdated = true); a failure that ends the program.
  std::function<void(bool outdated)> show_runtime_dialog;
  std::function<void(const std::string& text)> show_failure_dialog;
};

inline constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";

// The loader's functions, the loader taken from `folder` and nowhere else
// (never the search path), and the real dialogs. nullopt when the folder
// holds no loader, or one without these functions.
std::optional<WebViewRuntime> loader_runtime(const std::wstring& folder);

// The loader's full path in `folder`.
std::wstring loader_file(const std::wstring& folder);

// The folder holding the running program.
std::wstring program_folder();

// The web view host on `runtime`: nothing is created when the runtime is
// missing or older than `oldest_version` (the dialog is shown first,
// except in screenshot runs).
std::expected<std::unique_ptr<WebViewHost>, std::string> create_web_view_host(const HostOptions& options,
                                                                              WebViewRuntime runtime,
                                                                              const std::wstring& oldest_version);

}  // namespace installer::platform
