// Library search under POSIX's dynamic loader.
#include "platform/library_search.h"

namespace installer::platform {

// The dynamic loader looks only where the system and the program's own
// run paths say; the program's folder is not among them.
void narrow_library_search() {}

}  // namespace installer::platform
