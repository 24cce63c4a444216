/*
 * Decides whether a run opens things itself, hands them to the desktop's shell or refuses, and
 * carries out the hand-over. current_desktop_route gathers the facts and desktop_route judges them
 * without system calls. open_as_desktop_user walks COM interfaces from the desktop window to its
 * application object and calls ShellExecute there, so the shell's process does the starting.
 * Failures inside the walk travel as HRESULTs and become texts only in the outer call.
 */
#include "platform/win32/win32.desktop_shell.h"

#include <windows.h>
#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <cstdio>

#include "platform/win32/win32.apartment.h"
#include "platform/win32/win32.com.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {
namespace {

// A BSTR owned for one call.
class OwnedBstr {
 public:
  explicit OwnedBstr(const std::wstring& text)
      : text_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr() { ::SysFreeString(text_); }
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

std::string failure_text(HRESULT result) {
  char code[16];
  // The cast prints the bits of the signed code: E_FAIL gives 0x80004005, ten characters and a
  // NUL, which fit the sixteen.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  return "Не удалось открыть от имени игрока: оболочка рабочего стола недоступна (" + std::string(code) + ")";
}

// The desktop's Shell.Application object: the desktop window among the
// shell windows, its top-level browser, the active view's background
// object, and that view's application.
std::expected<ComPtr<IShellDispatch2>, HRESULT> desktop_shell_dispatch() {
  ComPtr<IShellWindows> windows;
  // Local server: the object lives in the shell's own process, so what is reached from it works
  // with that process's rights.
  HRESULT result = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                      reinterpret_cast<void**>(windows.put()));
  if (FAILED(result)) return std::unexpected(result);
  VARIANT location{};
  VARIANT root{};
  ::VariantInit(&location);
  ::VariantInit(&root);
  long window = 0;
  ComPtr<IDispatch> desktop;
  result = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.put());
  // A success code other than S_OK, such as S_FALSE, can come without a usable object. It is
  // turned into E_FAIL, so the caller never gets a success code as its error.
  if (result != S_OK || !desktop) return std::unexpected(FAILED(result) ? result : E_FAIL);
  ComPtr<IServiceProvider> services;
  result = desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(services.put()));
  if (FAILED(result)) return std::unexpected(result);
  ComPtr<IShellBrowser> browser;
  result = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void**>(browser.put()));
  if (FAILED(result)) return std::unexpected(result);
  ComPtr<IShellView> view;
  result = browser->QueryActiveShellView(view.put());
  if (FAILED(result)) return std::unexpected(result);
  ComPtr<IDispatch> background;
  result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(background.put()));
  if (FAILED(result)) return std::unexpected(result);
  ComPtr<IShellFolderViewDual> folder_view;
  result = background->QueryInterface(IID_IShellFolderViewDual, reinterpret_cast<void**>(folder_view.put()));
  if (FAILED(result)) return std::unexpected(result);
  ComPtr<IDispatch> application;
  result = folder_view->get_Application(application.put());
  if (FAILED(result)) return std::unexpected(result);
  ComPtr<IShellDispatch2> shell;
  result = application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(shell.put()));
  if (FAILED(result)) return std::unexpected(result);
  return shell;
}

bool token_elevated(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
  const KernelHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

}  // namespace

DesktopRoute desktop_route(const DesktopFacts& facts) {
  if (!facts.elevated) return DesktopRoute::direct;
  if (facts.shell_window) {
    // A desktop this run cannot even query is surely not running with fewer rights.
    if (!facts.desktop_elevated || *facts.desktop_elevated) return DesktopRoute::direct;
    return DesktopRoute::through_desktop;
  }
  // desktop_reachable counts only here, so current_desktop_route spends the COM walk on it only
  // when there is no shell window.
  return facts.desktop_reachable ? DesktopRoute::direct : DesktopRoute::refused;
}

DesktopRoute current_desktop_route() {
  DesktopFacts facts;
  facts.elevated = token_elevated(::GetCurrentProcess());
  // The other facts cannot change the answer for a run without elevation, so their queries are
  // skipped.
  if (!facts.elevated) return DesktopRoute::direct;
  const HWND shell_window = ::GetShellWindow();
  // Starts at 0 so that a missing shell window leaves it there, and 0 then reads as no shell
  // window below.
  DWORD desktop_id = 0;
  if (shell_window != nullptr) ::GetWindowThreadProcessId(shell_window, &desktop_id);
  facts.shell_window = desktop_id != 0;
  if (facts.shell_window) {
    const KernelHandle desktop(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, desktop_id));
    // If the process cannot be opened, desktop_elevated stays empty, which desktop_route answers
    // with direct.
    if (desktop) facts.desktop_elevated = token_elevated(desktop.get());
  } else {
    const ComApartment apartment;
    // Only success matters. The returned pointer is a temporary released at the end of this
    // statement, while the apartment still stands.
    facts.desktop_reachable = desktop_shell_dispatch().has_value();
  }
  return desktop_route(facts);
}

std::expected<void, std::string> open_as_desktop_user(const std::wstring& file, const std::wstring& folder,
                                                      const std::wstring& parameters) {
  // A thread already in the multithreaded apartment keeps it; the shell's
  // objects are reached through COM's proxies then.
  const ComApartment apartment;
  if (FAILED(apartment.result()) && apartment.result() != RPC_E_CHANGED_MODE) {
    return std::unexpected(failure_text(E_UNEXPECTED));
  }
  // Declared after the apartment and so destroyed before it: interface pointers must be released
  // while COM is still set up on the thread.
  const auto shell = desktop_shell_dispatch();
  if (!shell) return std::unexpected(failure_text(shell.error()));
  const OwnedBstr target(file);
  const OwnedBstr directory(folder);
  const OwnedBstr given_arguments(parameters);
  VARIANT arguments{};
  VARIANT in_folder{};
  VARIANT operation{};
  VARIANT show{};
  ::VariantInit(&arguments);
  ::VariantInit(&in_folder);
  ::VariantInit(&operation);
  ::VariantInit(&show);
  // An empty text leaves its VARIANT as VT_EMPTY, which the shell takes as an omitted argument.
  // operation stays that way in every call, which selects the default verb.
  if (!parameters.empty()) {
    arguments.vt = VT_BSTR;
    // Borrowed from given_arguments, which frees it. Calling VariantClear on this VARIANT would
    // free the string twice; the same holds for in_folder and directory.
    arguments.bstrVal = given_arguments.get();
  }
  if (!folder.empty()) {
    in_folder.vt = VT_BSTR;
    in_folder.bstrVal = directory.get();
  }
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  const HRESULT result = (*shell)->ShellExecute(target.get(), arguments, in_folder, operation, show);
  if (FAILED(result)) return std::unexpected(failure_text(result));
  return {};
}

}  // namespace installer::platform
