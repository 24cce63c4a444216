#include "platform/win32/win32.folder_picker.h"

#include <cstdint>

#include "text/unicode.h"
#include "platform/files.h"
#include "platform/win32/win32_api.h"

namespace win32 {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

struct GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

constexpr GUID CLSID_FileOpenDialog{0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
constexpr GUID IID_IFileOpenDialog{0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD FOS_PICKFOLDERS = 0x20;
constexpr DWORD FOS_FORCEFILESYSTEM = 0x40;
constexpr DWORD SIGDN_FILESYSPATH = 0x80058000;
constexpr HRESULT HRESULT_CANCELLED = static_cast<HRESULT>(0x800704C7u);  // HRESULT_FROM_WIN32(ERROR_CANCELLED)

// The interfaces in vtable order; slots this code never calls keep their
// place with placeholder signatures.
struct IUnknown {
  virtual HRESULT __stdcall QueryInterface(const GUID&, void**) = 0;
  virtual ULONG __stdcall AddRef() = 0;
  virtual ULONG __stdcall Release() = 0;
};

struct IShellItem : IUnknown {
  virtual HRESULT __stdcall BindToHandler(void*, const GUID&, const GUID&, void**) = 0;
  virtual HRESULT __stdcall GetParent(IShellItem**) = 0;
  virtual HRESULT __stdcall GetDisplayName(DWORD sigdn, LPWSTR* name) = 0;
  virtual HRESULT __stdcall GetAttributes(ULONG, ULONG*) = 0;
  virtual HRESULT __stdcall Compare(IShellItem*, DWORD, int*) = 0;
};

struct IModalWindow : IUnknown {
  virtual HRESULT __stdcall Show(void* owner) = 0;
};

struct IFileDialog : IModalWindow {
  virtual HRESULT __stdcall SetFileTypes(unsigned, const void*) = 0;
  virtual HRESULT __stdcall SetFileTypeIndex(unsigned) = 0;
  virtual HRESULT __stdcall GetFileTypeIndex(unsigned*) = 0;
  virtual HRESULT __stdcall Advise(void*, DWORD*) = 0;
  virtual HRESULT __stdcall Unadvise(DWORD) = 0;
  virtual HRESULT __stdcall SetOptions(DWORD options) = 0;
  virtual HRESULT __stdcall GetOptions(DWORD*) = 0;
  virtual HRESULT __stdcall SetDefaultFolder(IShellItem*) = 0;
  virtual HRESULT __stdcall SetFolder(IShellItem*) = 0;
  virtual HRESULT __stdcall GetFolder(IShellItem**) = 0;
  virtual HRESULT __stdcall GetCurrentSelection(IShellItem**) = 0;
  virtual HRESULT __stdcall SetFileName(LPCWSTR) = 0;
  virtual HRESULT __stdcall GetFileName(LPWSTR*) = 0;
  virtual HRESULT __stdcall SetTitle(LPCWSTR) = 0;
  virtual HRESULT __stdcall SetOkButtonLabel(LPCWSTR) = 0;
  virtual HRESULT __stdcall SetFileNameLabel(LPCWSTR) = 0;
  virtual HRESULT __stdcall GetResult(IShellItem** item) = 0;
  virtual HRESULT __stdcall AddPlace(IShellItem*, int) = 0;
  virtual HRESULT __stdcall SetDefaultExtension(LPCWSTR) = 0;
  virtual HRESULT __stdcall Close(HRESULT) = 0;
  virtual HRESULT __stdcall SetClientGuid(const GUID&) = 0;
  virtual HRESULT __stdcall ClearClientData() = 0;
  virtual HRESULT __stdcall SetFilter(void*) = 0;
};

struct IFileOpenDialog : IFileDialog {
  virtual HRESULT __stdcall GetResults(void**) = 0;
  virtual HRESULT __stdcall GetSelectedItems(void**) = 0;
};

extern "C" {
__declspec(dllimport) HRESULT __stdcall CoInitializeEx(void*, DWORD);
__declspec(dllimport) void __stdcall CoUninitialize();
__declspec(dllimport) HRESULT __stdcall CoCreateInstance(const GUID&, IUnknown*, DWORD, const GUID&, void**);
__declspec(dllimport) void __stdcall CoTaskMemFree(void*);
}

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  T* operator->() const { return p_; }
  T** put() { return &p_; }
  void** put_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// Keeps COM initialised on this thread for the apartment's lifetime.
class Apartment {
 public:
  Apartment() = default;
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() { CoUninitialize(); }
};

}  // namespace win32

namespace platform {
namespace {

bool failed(win32::HRESULT hr) { return hr < 0; }

std::unexpected<std::string> com_error(win32::HRESULT hr) { return std::unexpected(system_error_text(hr)); }

}  // namespace

std::expected<std::optional<std::string>, std::string> Win32FolderPicker::pick_folder() {
  const win32::HRESULT init = win32::CoInitializeEx(nullptr, win32::COINIT_APARTMENTTHREADED);
  if (failed(init)) return com_error(init);
  // Declared before the interfaces, so CoUninitialize runs after they are released.
  const win32::Apartment apartment;

  win32::ComRef<win32::IFileOpenDialog> dialog;
  win32::HRESULT hr = win32::CoCreateInstance(win32::CLSID_FileOpenDialog, nullptr, win32::CLSCTX_INPROC_SERVER,
                                              win32::IID_IFileOpenDialog, dialog.put_void());
  if (failed(hr)) return com_error(hr);
  // The dialog's default options are replaced, not extended.
  hr = dialog->SetOptions(win32::FOS_PICKFOLDERS | win32::FOS_FORCEFILESYSTEM);
  if (failed(hr)) return com_error(hr);
  hr = dialog->Show(nullptr);
  if (hr == win32::HRESULT_CANCELLED) return std::optional<std::string>();
  if (failed(hr)) return com_error(hr);

  win32::ComRef<win32::IShellItem> item;
  hr = dialog->GetResult(item.put());
  if (failed(hr)) return com_error(hr);
  win32::LPWSTR name = nullptr;
  hr = item->GetDisplayName(win32::SIGDN_FILESYSPATH, &name);
  if (failed(hr)) return com_error(hr);
  const std::u16string units(reinterpret_cast<const char16_t*>(name));
  win32::CoTaskMemFree(name);
  auto folder = installer::utf16_to_utf8(units);
  if (!folder) return std::unexpected(folder.error());
  return std::optional<std::string>(std::move(*folder));
}

}  // namespace platform
