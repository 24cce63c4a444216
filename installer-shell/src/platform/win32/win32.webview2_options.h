// The options the WebView2 environment is created with, as a COM object of
// our own: Russian as the web view's language, the SDK's runtime version as
// the oldest compatible one, no extra browser arguments, no single sign-on.
#pragma once

#include <WebView2.h>

#include <atomic>
#include <string>

namespace installer::platform {

class WebViewOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  // `target_version`: the runtime version the SDK was built for.
  explicit WebViewOptions(std::wstring target_version);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  ~WebViewOptions() = default;

  std::atomic<ULONG> references_{1};
  std::wstring arguments_;
  std::wstring language_ = L"ru-RU";
  std::wstring target_version_;
  BOOL single_sign_on_ = FALSE;
};

// A CoTaskMemAlloc copy of `text`, as COM getters hand out strings.
HRESULT copy_for_caller(const std::wstring& text, LPWSTR* out);

}  // namespace installer::platform
