#include "platform/page/page_requests.h"

namespace installer::platform {

std::optional<std::string> page_path_of(std::string_view address, std::string_view origin) {
  if (!address.starts_with(origin)) return std::nullopt;
  std::string_view rest = address.substr(origin.size());
  if (rest.empty()) return std::string("/");
  if (rest.front() != '/') return std::nullopt;  // "https://lumetra.localhost.evil" and the like
  const auto end = rest.find_first_of("?#");
  return std::string(rest.substr(0, end));
}

std::string page_response_headers(const PageResponse& response) {
  return "Content-Type: " + response.content_type +
         "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy) + "\r\nCache-Control: no-store";
}

}  // namespace installer::platform
