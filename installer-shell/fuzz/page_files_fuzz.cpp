// The page-file lookup over any request path: a file is served only for
// its exact path, with its whole content; every other path gets 404.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/page/page_files.h"

namespace {

// Three small pages are compressed with Brotli once, then each run takes the input bytes as a
// request path and compares the answer with the plain text. Index k means the same page in
// contents, compressed and files. Entries in files point into the compressed strings, so those
// must stay unchanged while the table is in use.
struct Table {
  // The empty last page checks that an empty body still comes with 200, not 404.
  std::vector<std::string> contents{"<!doctype html><title>x</title>", "body{}", ""};
  std::vector<std::string> compressed;
  std::vector<installer::platform::EmbeddedFile> files;

  Table() {
    const char* paths[] = {"/installer.html", "/assets/page.css", "/assets/empty.js"};
    compressed.resize(contents.size());
    for (std::size_t k = 0; k < contents.size(); ++k) {
      // Goes in as the buffer's capacity and comes back as the bytes written, to which the buffer
      // is then cut.
      std::size_t size = BrotliEncoderMaxCompressedSize(contents[k].size()) + 16;
      compressed[k].resize(size);
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, contents[k].size(),
                            reinterpret_cast<const std::uint8_t*>(contents[k].data()), &size,
                            reinterpret_cast<std::uint8_t*>(compressed[k].data()));
      compressed[k].resize(size);
    }
    for (std::size_t k = 0; k < contents.size(); ++k) {
      files.push_back({paths[k], reinterpret_cast<const unsigned char*>(compressed[k].data()), compressed[k].size(),
                       contents[k].size()});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Table table;
  const std::string_view path = installer::fuzz::bytes_of(data, size);
  const installer::platform::PageResponse response = installer::platform::serve_page_file(table.files, path);
  for (std::size_t k = 0; k < table.files.size(); ++k) {
    if (table.files[k].path == path) {
      FUZZ_CHECK(response.status == 200 && response.body == table.contents[k]);
      FUZZ_CHECK(response.content_type == installer::platform::content_type_for(path));
      return 0;
    }
  }
  // Near misses such as /assets/page.css/ and the empty path end here.
  FUZZ_CHECK(response.status == 404);
  return 0;
}
