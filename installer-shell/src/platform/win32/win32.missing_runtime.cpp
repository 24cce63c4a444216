#include "platform/win32/win32.missing_runtime.h"

#include <windows.h>
#include <WebView2.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "text/unicode.h"

namespace platform {
namespace {

constexpr std::wstring_view kDownloadAddress = L"https://developer.microsoft.com/microsoft-edge/webview2/";

constexpr wchar_t kMessage[] =
    L"Не найдена среда выполнения Microsoft Edge WebView2, без которой установщик не может показать своё окно.";

// The details with the download address, as a link or as plain text.
std::wstring details(bool as_link) {
  const std::wstring address(kDownloadAddress);
  const std::wstring shown = as_link ? L"<a href=\"" + address + L"\">" + address + L"</a>" : address;
  return L"Скачайте и установите её со страницы " + shown +
         L", затем запустите установщик снова.\n\n"
         L"Если WebView2 уже установлена, возможно, она установлена только для другой учётной записи "
         L"пользователя: установите её и для этой.";
}

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

std::optional<std::string> installed_webview_runtime() {
  LPWSTR version = nullptr;
  const HRESULT found = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  if (FAILED(found) || version == nullptr) return std::nullopt;
  const std::u16string units(reinterpret_cast<const char16_t*>(version));
  CoTaskMemFree(version);
  return installer::utf16_to_utf8_lossy(units);
}

void show_missing_runtime_dialog() {
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
  dialog.dwCommonButtons = TDCBF_OK_BUTTON;
  dialog.pszWindowTitle = L"Error";
  dialog.pszMainIcon = TD_ERROR_ICON;
  dialog.pszMainInstruction = kMessage;
  const std::wstring content = details(true);
  dialog.pszContent = content.c_str();
  dialog.pfCallback = on_dialog_event;
  if (SUCCEEDED(TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr))) return;
  // Without version 6 of the common controls: the plain message box.
  const std::wstring text = std::wstring(kMessage) + L"\n\n" + details(false);
  MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace platform
