// What a file is on Windows, from its attributes and reparse tag. Only
// symbolic links and mount points (junctions) are links; any other reparse
// point (cloud placeholders, deduplicated files, ...) is the regular file or
// folder it stands for.
#pragma once

#include <windows.h>

#include "platform/directories.h"

namespace installer::platform {

// IO_REPARSE_TAG_SYMLINK or IO_REPARSE_TAG_MOUNT_POINT.
bool is_link_reparse_tag(DWORD tag);

// Pure. `reparse_tag` counts only with FILE_ATTRIBUTE_REPARSE_POINT set. A
// link met here was not followed (file_kind follows every link it can), so
// it is neither a file nor a folder the shell can use.
FileKind file_kind_of(DWORD attributes, DWORD reparse_tag);

}  // namespace installer::platform
