// The claim is a named section in the session's own namespace ("Local\")
// that holds the holder's process id; it goes with the last handle, so with
// the process. A later start opens it, finds the holder's shown window by
// its class and brings it to the front itself: a program the player has
// just started may take the foreground, the running one may not.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/single_instance.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"
#include "platform/win32/win32.window.h"

namespace installer::platform {
namespace {

// How long a later start waits for a holder that has just claimed the
// name to write its id.
constexpr auto kIdLimit = std::chrono::seconds(2);

class SectionClaim : public InstanceClaim {
 public:
  explicit SectionClaim(KernelHandle section) : section_(std::move(section)) {}
  // The later start brings the window forward itself.
  void on_activate(std::function<void()>) override {}

 private:
  KernelHandle section_;
};

struct ViewTraits {
  using Value = void*;
  static void* invalid() { return nullptr; }
  static bool is_valid(void* view) { return view != nullptr; }
  static void close(void* view) { ::UnmapViewOfFile(view); }
};
using MappedView = NativeHandle<ViewTraits>;

struct WindowSearch {
  DWORD process = 0;
  HWND found = nullptr;
};

BOOL CALLBACK find_shell_window(HWND window, LPARAM search_ptr) {
  auto* search = reinterpret_cast<WindowSearch*>(search_ptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  wchar_t name[64] = {};
  if (GetClassNameW(window, name, 64) == 0 || std::wstring_view(name) != kWindowClass) return TRUE;
  search->found = window;
  return FALSE;
}

// A holder that has not shown its window yet shows it in front itself.
void bring_forward(DWORD holder) {
  WindowSearch search{holder, nullptr};
  EnumWindows(find_shell_window, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return;
  AllowSetForegroundWindow(holder);
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
}

DWORD holder_id(HANDLE section) {
  const MappedView view(MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(LONG)));
  if (!view) return 0;
  const auto give_up = std::chrono::steady_clock::now() + kIdLimit;
  for (;;) {
    // A plain aligned read (the view is read-only: an interlocked read writes).
    const auto id = static_cast<DWORD>(*static_cast<const volatile LONG*>(view.get()));
    if (id != 0 || std::chrono::steady_clock::now() >= give_up) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(std::string_view key) {
  const std::wstring name = wide("Local\\" + instance_name(key));
  KernelHandle section(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name.c_str()));
  const DWORD error = GetLastError();
  // An elevated holder's section is closed to the player's own rights:
  // still a running shell of this package.
  if (!section && error == ERROR_ACCESS_DENIED) return nullptr;
  if (!section) return std::unexpected(last_error_text());
  if (error == ERROR_ALREADY_EXISTS) {
    if (const DWORD holder = holder_id(section.get()); holder != 0) bring_forward(holder);
    return nullptr;
  }
  const MappedView view(MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  if (!view) return std::unexpected(last_error_text());
  InterlockedExchange(static_cast<volatile LONG*>(view.get()), static_cast<LONG>(GetCurrentProcessId()));
  return std::make_unique<SectionClaim>(std::move(section));
}

}  // namespace installer::platform
