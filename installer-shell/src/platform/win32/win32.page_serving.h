// A page file's body as a read-only COM stream that any thread may read:
// WebView2 reads response bodies on a background thread, and a stream that
// is not agile would be read through the window thread instead.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>

namespace installer::platform {

// A new stream (one reference) holding its own copy of `bytes`.
IStream* make_page_stream(std::string bytes);

}  // namespace installer::platform
