// Where the program's process looks for libraries it loads by bare name.
#pragma once

namespace installer::platform {

// The first thing the program does. Windows: libraries loaded later by
// bare name, by the program or by the system's own libraries on its
// behalf, come from System32 only, never from the program's folder (often
// Downloads, where anything may have been dropped beside it) or the
// current folder; the program loads what it ships beside itself by full
// path. Linux: nothing to narrow, the dynamic loader never looks in the
// program's folder unasked.
void narrow_library_search();

}  // namespace installer::platform
