/*
 * Builds the error dialogs shown when the installer cannot open its window. The public functions
 * choose the texts and hand them to show_error_dialog, which tries a task dialog and falls back to
 * a message box. Only the missing or outdated runtime dialog passes a second text with a link, and
 * that is what switches on on_dialog_event. A click there opens the address by the route
 * current_desktop_route() gives.
 */
#include "platform/win32/win32.missing_runtime.h"

#include <windows.h>
#include <WebView2.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/win32.desktop_shell.h"
#include "platform/win32/win32.text.h"
#include "text/unicode.h"

namespace installer::platform {
namespace {

constexpr wchar_t kMessage[] =
    L"Не найдена среда выполнения Microsoft Edge WebView2, без которой установщик не может показать свое окно.";
constexpr wchar_t kFailureMessage[] = L"Не удалось открыть установщик.";
constexpr wchar_t kLoaderMessage[] =
    L"Рядом с установщиком нет файла WebView2Loader.dll, без которого он не может "
    L"показать свое окно.";
constexpr wchar_t kLoaderDetails[] =
    L"Похоже, установщик запущен прямо из архива. Распакуйте весь архив в отдельную папку и запустите "
    L"установщик из распакованной папки.";
constexpr wchar_t kUnsignedLoaderMessage[] =
    L"Файл WebView2Loader.dll рядом с установщиком не подписан Microsoft. С правами администратора "
    L"установщик его не загружает.";
constexpr wchar_t kUnsignedLoaderDetails[] =
    L"Файл мог быть подменен. Скачайте установщик заново, распакуйте весь архив в новую папку и запустите "
    L"установщик оттуда.";
constexpr wchar_t kOutdatedMessage[] =
    L"Установленная среда выполнения Microsoft Edge WebView2 устарела: установщик не может показать свое окно.";

// The details with the download address, as a link or as plain text.
std::wstring details(bool as_link, bool outdated) {
  const std::wstring address(kRuntimeDownloadAddress);
  // The anchor markup is for the task dialog alone; a message box would show the tags as they are.
  const std::wstring shown = as_link ? L"<a href=\"" + address + L"\">" + address + L"</a>" : address;
  if (outdated) {
    return L"Обновите ее: скачайте и запустите установщик среды выполнения по ссылке " + shown +
           L", затем запустите установщик снова.";
  }
  return L"Скачайте и запустите установщик среды выполнения по ссылке " + shown +
         L", затем запустите установщик снова.\n\n"
         L"Если WebView2 уже установлена, возможно, она установлена только для другой учетной записи "
         L"пользователя: установите ее и для этой.";
}

// A link is opened as the player: an elevated run hands it to the
// desktop's shell, so the browser does not inherit administrator rights.
HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  // S_OK also lets a button click close the dialog, as it should for OK.
  if (notification != TDN_HYPERLINK_CLICKED) return S_OK;
  // For a clicked link, lparam points to the text of its href, here the download address.
  const auto* address = reinterpret_cast<LPCWSTR>(lparam);
  switch (current_desktop_route()) {
    case DesktopRoute::direct:
      ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
      break;
    case DesktopRoute::through_desktop:
      (void)open_as_desktop_user(address, L"");
      // The result is dropped: the dialog stays up with the address in plain sight, to be typed by
      // hand if nothing opens. The same holds for the refused route, which opens nothing.
      break;
    case DesktopRoute::refused:
      break;
  }
  return S_OK;
}

// The program's error dialog: the instruction in large type, the content
// below it (with links only where `content_with_links` is given), one OK
// button. Without version 6 of the common controls: the plain message box.
void show_error_dialog(const std::wstring& instruction, const std::wstring& content,
                       const std::wstring& content_with_links = {}) {
  // Zeroed first, so fields not set below mean "none" to the system; cbSize tells it which layout
  // it is given.
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
  dialog.dwCommonButtons = TDCBF_OK_BUTTON;
  // A string_view promises no terminating null, so the title is copied. The dialog holds only
  // pointers to this copy and to the caller's strings, which all outlive the modal call.
  const std::wstring title(kDialogTitle);
  dialog.pszWindowTitle = title.c_str();
  dialog.pszMainIcon = TD_ERROR_ICON;
  dialog.pszMainInstruction = instruction.c_str();
  dialog.pszContent = content.c_str();
  // Links need all three: the flag, the text with anchors and the callback that acts on a click.
  if (!content_with_links.empty()) {
    dialog.dwFlags |= TDF_ENABLE_HYPERLINKS;
    dialog.pszContent = content_with_links.c_str();
    dialog.pfCallback = on_dialog_event;
  }
  if (SUCCEEDED(TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr))) return;
  // A message box has one text and no links, so it gets the instruction, an empty line and the
  // plain content.
  const std::wstring text = instruction + L"\n\n" + content;
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

void show_missing_runtime_dialog(bool outdated) {
  // Both forms are made up front, because which dialog will appear is known only once the task
  // dialog has been tried.
  show_error_dialog(outdated ? kOutdatedMessage : kMessage, details(false, outdated), details(true, outdated));
}

void show_missing_loader_dialog() { show_error_dialog(kLoaderMessage, kLoaderDetails); }

// No text with links is passed, so this dialog has no hyperlinks and no callback.
void show_unsigned_loader_dialog() { show_error_dialog(kUnsignedLoaderMessage, kUnsignedLoaderDetails); }

// `text` becomes the content below the fixed instruction, widened for the Win32 calls.
void show_failure_dialog(const std::string& text) { show_error_dialog(kFailureMessage, wide(text)); }

}  // namespace installer::platform
