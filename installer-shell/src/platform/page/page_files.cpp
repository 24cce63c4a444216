#include "platform/page/page_files.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace installer::platform {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

PageResponse serve_page_file(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const EmbeddedFile& file : files) {
    if (file.path != path) continue;
    std::string body(file.size, '\0');
    std::size_t size = body.size();
    const auto rc =
        BrotliDecoderDecompress(file.compressed_size, file.compressed, &size, reinterpret_cast<uint8_t*>(body.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) break;
    return {200, std::string(content_type_for(path)), std::move(body)};
  }
  return {404, "text/plain; charset=utf-8", "Not found"};
}

}  // namespace installer::platform
