// Small COM helpers for the WebView2 host: an owning interface pointer and
// completion/event handler objects made from functions (the SDK's own
// helpers need WRL, which mingw-w64 lacks).
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/win32/win32.text.h"

namespace installer::platform {

// Owns one reference to a COM interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* p) {
    ComPtr owner;
    owner.p_ = p;
    return owner;
  }
  // Adds a reference of its own.
  static ComPtr share(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }

  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** put() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A COM object for one handler interface (one Invoke method) that calls a
// std::function.
template <class Interface, class Signature>
class FunctionHandler;

template <class Interface, class... Args>
class FunctionHandler<Interface, HRESULT(Args...)> final : public Interface {
 public:
  FunctionHandler(const IID& iid, std::function<HRESULT(Args...)> function)
      : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::atomic<ULONG> references_{1};
  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
};

template <class Method>
struct HandlerSignature;
template <class Interface, class... Args>
struct HandlerSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using type = HRESULT(Args...);
};

// make_handler<ICoreWebView2WebMessageReceivedEventHandler>(IID_…, lambda)
template <class Interface, class Function>
ComPtr<Interface> make_handler(const IID& iid, Function function) {
  using Signature = typename HandlerSignature<decltype(&Interface::Invoke)>::type;
  return ComPtr<Interface>::adopt(new FunctionHandler<Interface, Signature>(iid, std::move(function)));
}

// A COM string handed out by WebView2, freed with CoTaskMemFree.
class CoString {
 public:
  CoString() = default;
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { CoTaskMemFree(text_); }
  LPWSTR* put() { return &text_; }
  std::string utf8() const { return text_ == nullptr ? std::string() : narrow(text_); }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace installer::platform
