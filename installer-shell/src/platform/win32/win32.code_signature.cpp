// Authenticode through wintrust and crypt32, both loaded from System32 at
// run time: neither is a known system library, so importing them would
// have the loader look for them in the program's folder first. The
// libraries they load in turn while they check (imagehlp, dbghelp, the
// cryptographic providers) are loaded from System32 first, so that those
// loads find them loaded and never look beside the program.
#include "platform/win32/win32.code_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {
namespace {

template <typename Function>
Function* library_function(HMODULE library, const char* name) {
  // Through void(*)(), the one function type any function pointer converts to without a warning.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

// What the check's libraries load by name while they check, on Windows
// and under Wine; one the system lacks is simply not there.
constexpr const wchar_t* kCheckChain[] = {
    L"msasn1.dll",   L"cryptsp.dll", L"cryptbase.dll", L"rsaenh.dll", L"bcrypt.dll", L"bcryptprimitives.dll",
    L"imagehlp.dll", L"dbghelp.dll", L"cryptnet.dll",  L"gpapi.dll",  L"wldp.dll",
};

LibraryHandle system_library(const wchar_t* name) {
  return LibraryHandle(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

struct Trust {
  std::vector<LibraryHandle> chain = [] {
    std::vector<LibraryHandle> loaded;
    for (const wchar_t* name : kCheckChain) loaded.push_back(system_library(name));
    return loaded;
  }();
  LibraryHandle wintrust{::LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  LibraryHandle crypt32{::LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  decltype(&::WinVerifyTrust) verify = nullptr;
  decltype(&::WTHelperProvDataFromStateData) provider_data = nullptr;
  decltype(&::WTHelperGetProvSignerFromChain) signer = nullptr;
  decltype(&::CertGetNameStringW) name_of = nullptr;

  Trust() {
    if (!wintrust || !crypt32) return;
    verify = library_function<LONG WINAPI(HWND, GUID*, LPVOID)>(wintrust.get(), "WinVerifyTrust");
    provider_data =
        library_function<CRYPT_PROVIDER_DATA * WINAPI(HANDLE)>(wintrust.get(), "WTHelperProvDataFromStateData");
    signer = library_function<CRYPT_PROVIDER_SGNR * WINAPI(CRYPT_PROVIDER_DATA*, DWORD, WINBOOL, DWORD)>(
        wintrust.get(), "WTHelperGetProvSignerFromChain");
    name_of = library_function<DWORD WINAPI(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD)>(crypt32.get(),
                                                                                                 "CertGetNameStringW");
  }
  bool usable() const { return verify && provider_data && signer && name_of; }
};

// The organisation the signing certificate names, or empty.
std::wstring signing_organisation(const Trust& trust, HANDLE state) {
  CRYPT_PROVIDER_DATA* data = trust.provider_data(state);
  if (data == nullptr) return {};
  CRYPT_PROVIDER_SGNR* signer = trust.signer(data, 0, FALSE, 0);
  if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return {};
  PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
  if (certificate == nullptr) return {};
  char organisation_oid[] = szOID_ORGANIZATION_NAME;
  const DWORD size = trust.name_of(certificate, CERT_NAME_ATTR_TYPE, 0, organisation_oid, nullptr, 0);
  if (size <= 1) return {};
  std::vector<wchar_t> name(size);
  trust.name_of(certificate, CERT_NAME_ATTR_TYPE, 0, organisation_oid, name.data(), size);
  return std::wstring(name.data());
}

}  // namespace

std::expected<bool, std::string> signed_by(HANDLE handle, const std::wstring& file, std::wstring_view maker) {
  const Trust trust;
  if (!trust.usable()) return std::unexpected(last_error_text());
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = file.c_str();
  file_info.hFile = handle;
  WINTRUST_DATA request{};
  request.cbStruct = sizeof request;
  request.dwUIChoice = WTD_UI_NONE;
  request.fdwRevocationChecks = WTD_REVOKE_NONE;
  request.dwUnionChoice = WTD_CHOICE_FILE;
  request.pFile = &file_info;
  request.dwStateAction = WTD_STATEACTION_VERIFY;
  request.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
  const bool valid = verdict == ERROR_SUCCESS && signing_organisation(trust, request.hWVTStateData) == maker;
  request.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
  return valid;
}

}  // namespace installer::platform
