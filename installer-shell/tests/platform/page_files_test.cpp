/*
 * Checks that page files stored as Brotli streams are served by exact path, with their content
 * type and their full text. One test builds a small table by compressing texts itself, which needs
 * the encoder, so it drops out in a decoder-only build. The other reads the table built into the
 * program and runs in both builds.
 */
#include "platform/page/page_files.h"

#include <gtest/gtest.h>

#include <vector>

#ifndef PAGE_FILES_DECODER_ONLY
#include <brotli/encode.h>
#endif

namespace installer::platform {
namespace {

#ifndef PAGE_FILES_DECODER_ONLY
std::vector<unsigned char> compress(std::string_view text) {
  // The library's bound for the worst case sizes the buffer. The variable size then goes in as the
  // room available and comes back as the bytes written, to which the vector is cut.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(PageFiles, ServesOnlyEmbeddedPathsWithTheirTypes) {
  const auto html = compress("<!doctype html><title>x</title>");
  const auto empty = compress("");
  // The entries point into the vectors above, which must stay alive and unchanged while the table
  // is used. The last number is the uncompressed size: the HTML text has 31 characters, so 5 for
  // the same stream is a mismatch and is answered with 404.
  const EmbeddedFile files[] = {
      {"/installer.html", html.data(), html.size(), 31},
      {"/assets/a.js", empty.data(), empty.size(), 0},
      {"/broken.css", html.data(), html.size(), 5},  // size disagrees with the content
  };
  const PageResponse entry = serve_page_file(files, "/installer.html");
  EXPECT_EQ(entry.status, 200);
  EXPECT_EQ(entry.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(entry.body, "<!doctype html><title>x</title>");

  const PageResponse script = serve_page_file(files, "/assets/a.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(script.body, "");

  // Paths are compared as they stand: no case folding, no added slash and no resolving of "..",
  // even where the result would name an embedded file.
  for (const char* path : {"/", "", "installer.html", "/INSTALLER.HTML", "/../installer.html", "/etc/passwd",
                           "/assets/../installer.html", "/broken.css"}) {
    EXPECT_EQ(serve_page_file(files, path).status, 404) << path;
  }
}

#endif

TEST(PageFiles, TheBuiltPageIsEmbeddedWithItsEntry) {
  const auto files = embedded_page_files();
  ASSERT_FALSE(files.empty());
  const PageResponse entry = serve_page_file(files, kPageEntry);
  ASSERT_EQ(entry.status, 200);
  EXPECT_NE(entry.body.find("<title>Русификатор от Tallowen</title>"), std::string::npos);
  // This finds only a bare script tag; one with attributes, such as a src, does not match.
  EXPECT_EQ(entry.body.find("<script>"), std::string::npos) << "no inline scripts under the policy";
  for (const auto& file : files) {
    EXPECT_EQ(serve_page_file(files, file.path).body.size(), file.size) << file.path;
    EXPECT_NE(content_type_for(file.path), "application/octet-stream") << file.path;
  }
  EXPECT_FALSE(embedded_program_icon().empty());
}

}  // namespace
}  // namespace installer::platform
