// Requests for the page's files on hosts that serve them under a web
// address of their own (https://lumetra.localhost/…): which embedded path a
// request names, and the headers every answer carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/page/page_files.h"

namespace installer::platform {

// The origin the Windows host serves the page under.
inline constexpr std::string_view kPageOrigin = "https://lumetra.localhost";

// The path of `address` when it lies on `origin` ("/assets/a.js" for
// "{origin}/assets/a.js?x#y"); nullopt for any other origin. Nothing is
// decoded or normalised, so only exact embedded paths are ever found.
std::optional<std::string> page_path_of(std::string_view address, std::string_view origin);

// "Content-Type: …\r\nContent-Security-Policy: …\r\nCache-Control: no-store".
std::string page_response_headers(const PageResponse& response);

}  // namespace installer::platform
