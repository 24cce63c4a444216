// The way the planted library gets in where nothing narrows the search:
// loaded by its bare name, as system libraries load it on a program's
// behalf. Ends with 0 when the load answered at all.
#include <windows.h>

int main() { return ::LoadLibraryW(L"version.dll") != nullptr ? 0 : 1; }
