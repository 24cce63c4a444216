// The way the planted libraries get in where nothing narrows the search:
// each loaded by its bare name, as system libraries load them on a
// program's behalf (version.dll for the program's own imports, the others
// as the signature check's libraries load them). Ends with 0 when every
// load answered at all.
#include <windows.h>

#include <initializer_list>

int main() {
  int failed = 0;
  for (const wchar_t* name : {L"version.dll", L"imagehlp.dll", L"dbghelp.dll", L"rsaenh.dll"}) {
    if (::LoadLibraryW(name) == nullptr) ++failed;
  }
  return failed;
}
