// A Windows shell link (.lnk) read for the one thing the shell needs: the
// path of the file it points to, from its LinkInfo's LocalBasePath and
// CommonPathSuffix, as Microsoft's published description of the format
// lays them out ([MS-SHLLINK] 2.1 ShellLinkHeader, 2.2 LinkTargetIDList,
// 2.3 LinkInfo).
// Wine writes LinkInfo with the 0x1C header and the path in the ANSI code
// page (github.com/wine-mirror/wine at
// 134662ee2b5f87eea27f81afd1b08e0b235017c9, dlls/shell32/shelllink.c,
// Stream_WriteLocationInfo); Windows adds the Unicode path (a header of
// 0x24 or more), which is then taken. Portable: bytes in, text out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace installer {

// The target path in UTF-8 ("C:\Games\Game.exe"); nullopt for bytes that
// are no shell link, a link without a local target (a network one, or none
// at all), fields that point outside the link or its LinkInfo, a path that
// is empty or holds no terminating NUL, invalid UTF-16, and ANSI text that
// is neither UTF-8 nor Windows-1251 Cyrillic (the code page of a Russian
// player's Wine).
std::optional<std::string> shell_link_target(std::string_view bytes);

}  // namespace installer
