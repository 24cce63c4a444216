/*
 * Implements the options object that WebView2 reads through COM when an environment is created.
 * Getters hand out string copies made by copy_for_caller, while setters overwrite the stored
 * members. Lifetime follows the reference count, which starts at one for whoever constructs the
 * object.
 */
#include "platform/win32/win32.webview2_options.h"

#include <cstring>

namespace installer::platform {

HRESULT copy_for_caller(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The terminator is counted too: L"ru-RU" takes (5 + 1) * 2 = 12 bytes, and empty text still
  // yields a valid 2-byte string. The caller releases it with CoTaskMemFree.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

WebViewOptions::WebViewOptions(std::wstring target_version) : target_version_(std::move(target_version)) {}

HRESULT STDMETHODCALLTYPE WebViewOptions::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
    *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    // The returned pointer carries its own reference, which the caller must Release.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE WebViewOptions::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE WebViewOptions::Release() {
  // Kept in a local because references_ no longer exists after the delete; the object must
  // therefore come from new.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE WebViewOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return copy_for_caller(arguments_, value);
}
HRESULT STDMETHODCALLTYPE WebViewOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  // Null clears the value, since a std::wstring cannot be assigned from a null pointer.
  arguments_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebViewOptions::get_Language(LPWSTR* value) { return copy_for_caller(language_, value); }
HRESULT STDMETHODCALLTYPE WebViewOptions::put_Language(LPCWSTR value) {
  language_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebViewOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copy_for_caller(target_version_, value);
}
HRESULT STDMETHODCALLTYPE WebViewOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebViewOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebViewOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

}  // namespace installer::platform
