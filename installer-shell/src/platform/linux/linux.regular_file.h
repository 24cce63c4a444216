// Opening a regular file for reading through POSIX descriptors: the one
// rule the whole-file reads and the file streams share.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/linux/linux.handle.h"

namespace installer::platform {

struct OpenedFile {
  FileDescriptor fd;
  FileState state;
};

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
// The type is then checked on the open descriptor, so a path swapped
// between a check and the open cannot slip a pipe or device through.
std::expected<OpenedFile, std::string> open_regular_file(const std::filesystem::path& path);

}  // namespace installer::platform
