// A library named like a system one (version.dll), as a browser may drop
// it into Downloads beside the program: loaded at all, it writes a marker
// beside itself ("<its path>.loaded") from its entry, before anything of
// it is called. Its functions fail, as any stand-in's would.
#include <windows.h>

namespace {

void write_marker(HINSTANCE self) {
  wchar_t path[MAX_PATH + 8] = {};
  const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  ::lstrcatW(path, L".loaded");
  const HANDLE marker = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) ::CloseHandle(marker);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) write_marker(self);
  return TRUE;
}

__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR /*file*/, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  return 0;
}
__declspec(dllexport) BOOL WINAPI
    GetFileVersionInfoW(LPCWSTR /*file*/, DWORD /*handle*/, DWORD /*size*/, LPVOID /*data*/) {
  return FALSE;
}
__declspec(dllexport) BOOL WINAPI
    VerQueryValueW(LPCVOID /*block*/, LPCWSTR /*sub_block*/, LPVOID* /*buffer*/, PUINT /*length*/) {
  return FALSE;
}

}  // extern "C"
