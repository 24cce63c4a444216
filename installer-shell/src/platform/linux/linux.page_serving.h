// The page's own origin in WebKitGTK: the "lumetra" URI scheme, answered from
// the page files compiled into the program, never from the file system.
#pragma once

#include <webkit2/webkit2.h>

namespace installer::platform {

inline constexpr const char* kPageScheme = "lumetra";
inline constexpr const char* kPageOrigin = "lumetra://localhost/";

// Registers the scheme with the web context, as secure and CORS-enabled
// (WebKitGTK 2.46+ skips handlers for top-level loads otherwise). Every
// document is served with the content security policy.
void register_page_scheme(WebKitWebContext* context);

}  // namespace installer::platform
