// The page scheme's answers through WebKitGTK.
#include "platform/linux/linux.page_serving.h"

#include <string>

#include "platform/linux/linux.gobject_handle.h"
#include "platform/page/page_files.h"

namespace installer::platform {
namespace {

// Answers the page scheme's requests from the embedded page files and sets that scheme up in a web
// context. register_page_scheme marks the scheme secure and CORS-enabled and installs serve, which
// WebKit then calls for a request; serve looks the path up, wraps the body in a stream and
// finishes the request with status and headers. Registration has to come before the first load
// from the scheme.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  const PageResponse page = serve_page_file(embedded_page_files(), path ? path : "");
  // The stream owns a copy of the body and frees it with g_free.
  const GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_data(
      g_memdup2(page.body.data(), page.body.size()), static_cast<gssize>(page.body.size()), g_free));
  const GObjectHandle<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status),
                                        page.status == 200 ? "OK" : "Not Found");
  // The response's own type is given without parameters: "text/html; charset=utf-8" becomes
  // "text/html", and without a semicolon npos keeps the whole text. The full value goes into the
  // header below.
  const auto semicolon = page.content_type.find(';');
  webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.substr(0, semicolon).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_web_context_register_uri_scheme(context, kPageScheme, &serve, nullptr, nullptr);
}

}  // namespace installer::platform
