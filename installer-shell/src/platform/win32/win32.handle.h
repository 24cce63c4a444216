// Win32 handles as NativeHandles: kernel objects (files, processes,
// threads, snapshots), directory searches, registry keys and libraries.
#pragma once

#include <windows.h>

#include "platform/native_handle.h"

namespace installer::platform {

// CreateFileW and its kin answer INVALID_HANDLE_VALUE on failure, others
// a null handle; both own nothing.
struct KernelHandleTraits {
  using Value = HANDLE;
  static HANDLE invalid() { return nullptr; }
  static bool is_valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) { ::CloseHandle(handle); }
};
using KernelHandle = NativeHandle<KernelHandleTraits>;

struct FindHandleTraits {
  using Value = HANDLE;
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static bool is_valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) { ::FindClose(handle); }
};
using FindHandle = NativeHandle<FindHandleTraits>;

struct RegistryKeyTraits {
  using Value = HKEY;
  static HKEY invalid() { return nullptr; }
  static bool is_valid(HKEY key) { return key != nullptr; }
  static void close(HKEY key) { ::RegCloseKey(key); }
};
using RegistryKeyHandle = NativeHandle<RegistryKeyTraits>;

// A library this program loaded itself, freed with its last holder.
struct LibraryTraits {
  using Value = HMODULE;
  static HMODULE invalid() { return nullptr; }
  static bool is_valid(HMODULE module) { return module != nullptr; }
  static void close(HMODULE module) { ::FreeLibrary(module); }
};
using LibraryHandle = NativeHandle<LibraryTraits>;

}  // namespace installer::platform
