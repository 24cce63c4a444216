// The installer page's files, compiled into the program (Brotli-compressed)
// and served to the web view under the page's own origin.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace installer::platform {

struct EmbeddedFile {
  std::string_view path;  // "/installer.html", "/assets/…"
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;
};

std::span<const EmbeddedFile> embedded_page_files();
std::string_view embedded_program_icon();  // PNG bytes for the window icon

inline constexpr std::string_view kPageEntry = "/installer.html";

// Every served document carries this policy.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "connect-src ipc: lumetra://localhost; font-src 'self'";

struct PageResponse {
  int status = 404;
  std::string content_type;
  std::string body;
};

// Looks the path up among the embedded files only; the file system is never
// consulted. Unknown paths, and files that fail to decompress, give 404.
PageResponse serve_page_file(std::span<const EmbeddedFile> files, std::string_view path);

std::string_view content_type_for(std::string_view path);

}  // namespace installer::platform
