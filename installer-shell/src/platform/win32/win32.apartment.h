// COM for the calling thread while a scope lasts: a single-threaded
// apartment, as the shell's dialogs and ShellExecute's handlers expect.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace installer::platform {

// On a thread already in COM the call only counts once more (S_FALSE) and
// is balanced the same; on a thread in the multithreaded apartment it
// fails with RPC_E_CHANGED_MODE and the thread keeps the COM it has.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace installer::platform
