#include "platform/win32/win32.folder_picker.h"

#include <objbase.h>
#include <shobjidl.h>

#include "platform/files.h"
#include "platform/win32/win32.com.h"
#include "text/unicode.h"

namespace platform {
namespace {

std::unexpected<std::string> com_error(HRESULT result) {
  return std::unexpected(system_error_text(static_cast<int>(result)));
}

// COM for this thread while the chooser is up.
class Apartment {
 public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> Win32FolderPicker::pick_folder() {
  const Apartment apartment;
  if (FAILED(apartment.result())) return com_error(apartment.result());
  ComPtr<IFileOpenDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(dialog.put()));
  if (FAILED(result)) return com_error(result);
  result = dialog->SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  if (FAILED(result)) return com_error(result);
  dialog->SetTitle(L"Выберите папку игры");
  result = dialog->Show(owner_.load());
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
  auto chosen =
      installer::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
  CoTaskMemFree(path);
  if (!chosen) return std::unexpected(std::string(installer::kUnreadableFolderName));
  return std::optional<std::string>(std::move(*chosen));
}

}  // namespace platform
