#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace installer::platform {
namespace {

bool leads_somewhere(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

ParentConsole::ParentConsole() {
  // Streams redirected to a file or a pipe are inherited and kept as they are.
  if (leads_somewhere(STD_OUTPUT_HANDLE) && leads_somewhere(STD_ERROR_HANDLE)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nowhere to write
  if (!leads_somewhere(STD_OUTPUT_HANDLE)) (void)std::freopen("CONOUT$", "w", stdout);
  if (!leads_somewhere(STD_ERROR_HANDLE)) (void)std::freopen("CONOUT$", "w", stderr);
  previous_code_page_ = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
}

ParentConsole::~ParentConsole() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (previous_code_page_ != 0) SetConsoleOutputCP(previous_code_page_);
}

}  // namespace installer::platform
