#include <windows.h>

#include "platform/library_search.h"

namespace installer::platform {

void narrow_library_search() {
  // Every later load without flags of its own searches System32 alone. The
  // current folder leaves the search too, for any load that still asks the
  // old way.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryW(L"");
}

}  // namespace installer::platform
