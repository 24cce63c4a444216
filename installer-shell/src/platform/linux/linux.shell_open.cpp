// The default handler through GIO: addresses as given, folders (absolute
// paths) as file:// addresses.
#include <gio/gio.h>

#include <string>

#include "platform/linux/linux.gobject_handle.h"
#include "platform/shell_open.h"

namespace installer::platform {
namespace {

std::expected<void, std::string> failed() { return std::unexpected(std::string(kShellOpenFailed)); }

}  // namespace

std::expected<void, std::string> open_with_shell(std::string_view target) {
  // A NUL would cut the target short: another file or address than asked.
  if (target.find('\0') != std::string_view::npos) return failed();
  const std::string text(target);
  std::string uri = text;
  if (text.starts_with('/')) {
    GError* raw_error = nullptr;
    const GCharHandle file_uri(g_filename_to_uri(text.c_str(), nullptr, &raw_error));
    const GErrorHandle error(raw_error);
    if (!file_uri) return failed();
    uri = file_uri.get();
  }
  GError* raw_error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error);
  const GErrorHandle error(raw_error);
  if (!launched) return failed();
  return {};
}

}  // namespace installer::platform
