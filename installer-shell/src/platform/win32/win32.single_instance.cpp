// The claim is a named section in the session's own namespace ("Local\")
// that holds the holder's process id, with a named event beside it; both
// go with the last handle, so with the process. A later start opens them,
// lets the holder take the foreground (AllowSetForegroundWindow), sets the
// event, on which the holder's own thread brings its window forward, and
// also brings the holder's shown window to the front itself, which a
// holder that has not yet asked for the event needs. Both objects carry
// an explicit security descriptor that the player's own account may open
// at medium integrity: an elevated holder's defaults would deny it, and
// the later start could then neither read the id nor ask.
#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <mutex>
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

// Any process of an authenticated account in this session (the names are
// the session's own) may read the section and set the event; nothing may
// write or remove them but their holder. The medium label lets a later
// start of the player's own rights set an elevated holder's event.
constexpr wchar_t kSectionSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x5;;;AU)S:(ML;;NW;;;ME)";
constexpr wchar_t kEventSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x00100002;;;AU)S:(ML;;NW;;;ME)";

// A security descriptor made from SDDL, freed with its holder.
class Security {
 public:
  explicit Security(const wchar_t* sddl) {
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  Security(const Security&) = delete;
  Security& operator=(const Security&) = delete;
  ~Security() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  // Nothing when the descriptor could not be made: the system's defaults.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

std::wstring event_name(const std::wstring& section_name) { return section_name + L"-activate"; }

class SectionClaim : public InstanceClaim {
 public:
  SectionClaim(KernelHandle section, KernelHandle activate)
      : section_(std::move(section)),
        activate_(std::move(activate)),
        stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (activate_ && stop_) waiter_ = std::thread([this] { wait_for_later_starts(); });
  }
  SectionClaim(const SectionClaim&) = delete;
  SectionClaim& operator=(const SectionClaim&) = delete;
  ~SectionClaim() override {
    if (waiter_.joinable()) {
      ::SetEvent(stop_.get());
      waiter_.join();
    }
  }
  // Set from the window thread or a task thread, called on the claim's own.
  void on_activate(std::function<void()> bring_forward) override {
    const std::scoped_lock lock(mutex_);
    bring_forward_ = std::move(bring_forward);
  }

 private:
  void wait_for_later_starts() {
    const HANDLE waits[] = {stop_.get(), activate_.get()};
    while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      std::function<void()> bring_forward;
      {
        const std::scoped_lock lock(mutex_);
        bring_forward = bring_forward_;
      }
      if (bring_forward) bring_forward();
    }
  }

  KernelHandle section_;
  KernelHandle activate_;
  KernelHandle stop_;
  std::mutex mutex_;
  std::function<void()> bring_forward_;
  std::thread waiter_;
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

namespace {

// A later start asks the holder to come forward: the holder may take the
// foreground, its event is set, and its shown window is brought forward
// from here too where this start may.
void ask_holder_forward(const std::wstring& name, HANDLE section) {
  const DWORD holder = section != nullptr ? holder_id(section) : 0;
  ::AllowSetForegroundWindow(holder != 0 ? holder : ASFW_ANY);
  const KernelHandle activate(::OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name(name).c_str()));
  if (activate) ::SetEvent(activate.get());
  if (holder != 0) bring_forward(holder);
}

}  // namespace

std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(std::string_view key) {
  const std::wstring name = wide("Local\\" + instance_name(key));
  Security section_security(kSectionSecurity);
  KernelHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, section_security.attributes(), PAGE_READWRITE, 0,
                                          sizeof(LONG), name.c_str()));
  const DWORD error = GetLastError();
  // A holder whose section is closed to this start's rights (an elevated
  // holder of an older version): still a running shell of this package.
  if (!section && error == ERROR_ACCESS_DENIED) {
    ask_holder_forward(name, nullptr);
    return nullptr;
  }
  if (!section) return std::unexpected(last_error_text());
  if (error == ERROR_ALREADY_EXISTS) {
    ask_holder_forward(name, section.get());
    return nullptr;
  }
  const MappedView view(MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  if (!view) return std::unexpected(last_error_text());
  Security event_security(kEventSecurity);
  KernelHandle activate(CreateEventW(event_security.attributes(), FALSE, FALSE, event_name(name).c_str()));
  InterlockedExchange(static_cast<volatile LONG*>(view.get()), static_cast<LONG>(GetCurrentProcessId()));
  return std::make_unique<SectionClaim>(std::move(section), std::move(activate));
}

}  // namespace installer::platform
