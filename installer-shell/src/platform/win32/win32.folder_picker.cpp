/*
 * Shows the system's folder dialog on the calling thread and returns the chosen path as UTF-8,
 * with nullopt for a cancelled choice. Each pick registers its thread through Choosing for as long
 * as it runs. close(), called from another thread, sets closed_ so that later picks are refused,
 * then keeps asking the registered threads' dialogs to close until the list is empty or its rounds
 * run out. mutex_ guards both the flag and the list.
 */
#include "platform/win32/win32.folder_picker.h"

#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <string_view>

#include "platform/files.h"
#include "platform/win32/win32.apartment.h"
#include "platform/win32/win32.com.h"
#include "text/unicode.h"

namespace installer::platform {
namespace {

// An HRESULT is shown as a signed number: 0x80004005 ends in "(os error -2147467259)".
std::unexpected<std::string> com_error(HRESULT result) {
  return std::unexpected(system_error_text(static_cast<int>(result)));
}

// Asks every shown dialog window of a thread to close, as its Cancel would.
BOOL CALLBACK close_dialog(HWND window, LPARAM) {
  wchar_t name[16]{};
  GetClassNameW(window, name, 16);
  // #32770 is the window class of system dialogs. A longer class name is cut to fit the buffer and
  // cannot match.
  if (IsWindowVisible(window) && std::wstring_view(name) == L"#32770") PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

// Tests closed_ and adds the thread under one lock, so a pick is either refused or in the list
// that close() reads, never in between.
class Win32FolderPicker::Choosing {
 public:
  explicit Choosing(Win32FolderPicker& picker) : picker_(picker) {
    const std::lock_guard lock(picker_.mutex_);
    refused_ = picker_.closed_;
    if (!refused_) picker_.choosing_.push_back(GetCurrentThreadId());
  }
  Choosing(const Choosing&) = delete;
  Choosing& operator=(const Choosing&) = delete;
  ~Choosing() {
    const std::lock_guard lock(picker_.mutex_);
    // A refused pick was never listed; find would give end(), which must not be erased.
    if (refused_) return;
    auto& threads = picker_.choosing_;
    threads.erase(std::find(threads.begin(), threads.end(), GetCurrentThreadId()));
  }
  bool refused() const { return refused_; }

 private:
  Win32FolderPicker& picker_;
  bool refused_ = false;
};

void Win32FolderPicker::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // A chooser may still be on its way up: ask again until none is left.
  for (int round = 0; round < 250; ++round) {
    // Works on a copy: holding mutex_ while windows are asked to close would keep the choosers
    // from leaving the list.
    std::vector<DWORD> threads;
    {
      const std::lock_guard lock(mutex_);
      threads = choosing_;
    }
    if (threads.empty()) return;
    for (DWORD thread : threads) EnumThreadWindows(thread, close_dialog, 0);
    // 250 rounds of 20 ms bound the wait to about five seconds of sleep.
    Sleep(20);
  }
}

std::expected<std::optional<std::string>, std::string> Win32FolderPicker::pick_folder() {
  // Declared first and so destroyed last: the thread stays listed until the dialog and its
  // apartment are gone.
  const Choosing choosing(*this);
  if (choosing.refused()) return std::nullopt;
  const ComApartment apartment;
  if (FAILED(apartment.result())) return com_error(apartment.result());
  ComPtr<IFileOpenDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(dialog.put()));
  if (FAILED(result)) return com_error(result);
  result = dialog->SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  if (FAILED(result)) return com_error(result);
  dialog->SetTitle(L"Выберите папку игры");
  result = dialog->Show(owner_.load());
  // Cancel arrives as a failed HRESULT, so it must be sorted out before the general test.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  if (FAILED(result)) return com_error(result);
  ComPtr<IShellItem> item;
  result = dialog->GetResult(item.put());
  if (FAILED(result)) return com_error(result);
  PWSTR path = nullptr;
  result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(result)) return com_error(result);
  // A name with a lone surrogate has no UTF-8 form that names it again.
  const std::wstring_view name(path);
  // `name` only views the memory behind `path`, so the conversion has to come before
  // CoTaskMemFree.
  auto chosen =
      installer::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
  CoTaskMemFree(path);
  if (!chosen) return std::unexpected(std::string(kUnreadableFolderName));
  return std::optional<std::string>(std::move(*chosen));
}

}  // namespace installer::platform
