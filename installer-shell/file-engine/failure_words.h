// What the engine tells the player when a file cannot be changed: the file
// as a path inside the game folder, and the cause in words the player can
// act on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file_system.h"

namespace file_engine {

// "Файл «data/ui.txt» занят другой программой. …", one sentence or two.
std::string fault_words(const FileError& error, std::string_view relative);

// "1,5 ГБ", "820 КБ", "12 байт": a size the way the player reads it.
std::string size_words(std::uint64_t bytes);

// The whole message when a disk lacks room for the translation.
std::string no_space_words(std::uint64_t needed, std::uint64_t available);

}  // namespace file_engine
