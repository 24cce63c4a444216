#include "text/path_rules.h"

#include <vector>

#include "text/ascii.h"
#include "text/unicode.h"

namespace installer {
namespace {

// ---- Windows -------------------------------------------------------------

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

enum class PrefixKind { none, drive, unc, verbatim, device };

// The length counts bytes from the start of the path and leaves out the separator that follows: 14
// for "\\server\share\x", 2 for "C:\x".
struct Prefix {
  PrefixKind kind = PrefixKind::none;
  std::size_t length = 0;
};

// The text up to the next separator (verbatim paths: backslash only), and
// the position after that separator.
std::pair<std::string_view, std::size_t> next_component(std::string_view path, std::size_t from, bool verbatim) {
  std::size_t end = from;
  while (end < path.size() && !(verbatim ? path[end] == '\\' : is_windows_separator(path[end]))) ++end;
  return {path.substr(from, end - from), end < path.size() ? end + 1 : end};
}

// The order of the tests matters: "\\?\" and "\\.\" also begin with two separators and would
// otherwise pass for a UNC server.
Prefix windows_prefix(std::string_view path) {
  if (path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1])) {
    // Verbatim paths keep their exact backslashes; a slash makes them something else.
    if (path.starts_with("\\\\?\\")) {
      // "\\?\UNC\server\share\x" gives 8 + 6 + 1 + 5 = 20. Without a share the separator after the
      // server is not counted either.
      if (path.substr(4).starts_with("UNC\\")) {
        const auto [server, after_server] = next_component(path, 8, true);
        const auto [share, after_share] = next_component(path, after_server, true);
        return {PrefixKind::verbatim, 8 + server.size() + (share.empty() ? 0 : 1 + share.size())};
      }
      // The drive must end the path or be followed by a backslash; "\\?\C:x" falls through and
      // takes "C:x" as one whole name.
      if (path.size() >= 6 && is_ascii_letter(path[4]) && path[5] == ':' && (path.size() == 6 || path[6] == '\\')) {
        return {PrefixKind::verbatim, 6};
      }
      const auto [name, after] = next_component(path, 4, true);
      return {PrefixKind::verbatim, 4 + name.size()};
    }
    if (path.size() >= 4 && path[2] == '.' && is_windows_separator(path[3])) {
      const auto [name, after] = next_component(path, 4, false);
      return {PrefixKind::device, 4 + name.size()};
    }
    const auto [server, after_server] = next_component(path, 2, false);
    const auto [share, after_share] = next_component(path, after_server, false);
    // A lone "\\server" gets no prefix, so it counts as rooted but not as absolute.
    if (!server.empty() && !share.empty()) return {PrefixKind::unc, 2 + server.size() + 1 + share.size()};
    return {};
  }
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return {PrefixKind::drive, 2};
  return {};
}

bool windows_has_root(std::string_view path, const Prefix& prefix) {
  if (prefix.kind == PrefixKind::none || prefix.kind == PrefixKind::drive) {
    return prefix.length < path.size() && is_windows_separator(path[prefix.length]);
  }
  return true;  // UNC, verbatim and device prefixes are rooted by themselves
}

// Both halves are needed: "\x" has a root but no drive, "C:x" a drive but no root, and each
// depends on the current drive or folder.
bool windows_is_absolute(std::string_view path) {
  const Prefix prefix = windows_prefix(path);
  return prefix.kind != PrefixKind::none && windows_has_root(path, prefix);
}

// Components of the part after prefix and root: (start, end) positions.
// Empty components and "." after the first position are skipped.
template <typename IsSeparator>
std::vector<std::pair<std::size_t, std::size_t>> body_components(std::string_view path, std::size_t from,
                                                                 bool leading_dot_counts, IsSeparator is_sep) {
  // Positions count from the start of the whole path, so a caller can cut the path at a
  // component's end.
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  std::size_t i = from;
  bool first = true;
  while (i <= path.size()) {
    std::size_t end = i;
    while (end < path.size() && !is_sep(path[end])) ++end;
    const std::string_view name = path.substr(i, end - i);
    // With leading_dot_counts, "./a" gives (0,1) and (2,3); in "a/./b" the dot is dropped either
    // way.
    if (!name.empty() && !(name == "." && !(first && leading_dot_counts && i == 0))) parts.emplace_back(i, end);
    first = false;
    if (end >= path.size()) break;
    i = end + 1;
  }
  return parts;
}

// The empty path passes. A ".." is refused wherever it stands, since joined to a folder it could
// lead out of it, while "." is refused only as the first component: "a/./b" passes, "./a" does
// not.
template <typename IsSeparator>
bool plain_relative(std::string_view path, IsSeparator is_sep) {
  if (!path.empty() && is_sep(path[0])) return false;
  std::size_t i = 0;
  bool first = true;
  while (true) {
    std::size_t end = i;
    while (end < path.size() && !is_sep(path[end])) ++end;
    const std::string_view name = path.substr(i, end - i);
    if (name == "..") return false;
    if (first && name == ".") return false;
    first = false;
    if (end >= path.size()) return true;
    i = end + 1;
  }
}

bool windows_is_plain_relative(std::string_view path) {
  // Without this test "C:x" would pass, as it has no separator in front.
  if (windows_prefix(path).kind != PrefixKind::none) return false;
  return plain_relative(path, is_windows_separator);
}

// For the base "C:\a", the tail "b" gives "C:\a\b", "\b" gives "C:\b", and "D:b" replaces the base
// although it is not absolute. An empty tail still adds the separator.
std::string windows_join(std::string_view base, std::string_view tail) {
  const Prefix tail_prefix = windows_prefix(tail);
  if (tail_prefix.kind != PrefixKind::none) return std::string(tail);  // absolute or prefixed: replaces
  const Prefix base_prefix = windows_prefix(base);
  if (!tail.empty() && is_windows_separator(tail[0])) {
    // Rooted without a prefix: only the base's prefix stays.
    return std::string(base.substr(0, base_prefix.length)) + std::string(tail);
  }
  std::string joined(base);
  // "C:" and "x" give "C:x", relative to the drive's current folder; a separator would turn it
  // into "C:\x", another file.
  const bool bare_drive = base_prefix.kind == PrefixKind::drive && base.size() == base_prefix.length;
  if (!base.empty() && !bare_drive && !is_windows_separator(base.back())) joined += '\\';
  joined += tail;
  return joined;
}

bool windows_has_drive_or_unc_prefix(std::string_view path) {
  const PrefixKind kind = windows_prefix(path).kind;
  return kind == PrefixKind::drive || kind == PrefixKind::unc;
}

// Cuts the text and resolves nothing, so ".." counts as a name. "C:\a\b" is cut at the end of "a"
// and gives "C:\a"; "C:\a" gives "C:\" with its root kept; "a" gives an empty text, while nullopt
// is left for paths without a component.
std::optional<std::string> windows_parent(std::string_view path) {
  const Prefix prefix = windows_prefix(path);
  std::size_t body = prefix.length;
  while (body < path.size() && is_windows_separator(path[body])) ++body;
  const bool leading_dot = prefix.kind == PrefixKind::none && !windows_has_root(path, prefix);
  const auto parts = body_components(path, body, leading_dot, is_windows_separator);
  if (parts.empty()) return std::nullopt;
  if (parts.size() == 1) return std::string(path.substr(0, body));
  return std::string(path.substr(0, parts[parts.size() - 2].second));
}

// ---- POSIX ---------------------------------------------------------------

bool is_slash(char c) { return c == '/'; }

bool posix_is_absolute(std::string_view path) { return path.starts_with('/'); }

bool posix_is_plain_relative(std::string_view path) { return plain_relative(path, is_slash); }

std::string posix_join(std::string_view base, std::string_view tail) {
  if (tail.starts_with('/')) return std::string(tail);
  std::string joined(base);
  if (!base.empty() && base.back() != '/') joined += '/';
  joined += tail;
  return joined;
}

// Works like windows_parent, with the leading slashes in place of prefix and root: "/a/b" gives
// "/a", "/a" gives "/", and "/" gives nullopt.
std::optional<std::string> posix_parent(std::string_view path) {
  std::size_t body = 0;
  while (body < path.size() && path[body] == '/') ++body;
  const auto parts = body_components(path, body, body == 0, is_slash);
  if (parts.empty()) return std::nullopt;
  if (parts.size() == 1) return std::string(path.substr(0, body));
  return std::string(path.substr(0, parts[parts.size() - 2].second));
}

bool posix_same_final_path(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

// The order must follow the members of PathRules: three of them share one signature, so swapped
// entries would still compile.
const PathRules kWindowsPathRules{windows_is_absolute, windows_is_plain_relative,
                                  windows_join,        windows_has_drive_or_unc_prefix,
                                  windows_parent,      equal_ascii_folded};

const PathRules kPosixPathRules{posix_is_absolute, posix_is_plain_relative, posix_join, posix_is_absolute,
                                posix_parent,      posix_same_final_path};

const PathRules& native_path_rules() { return kWindowsPaths ? kWindowsPathRules : kPosixPathRules; }

// The closing NUL is not counted, which is why the limits are compared with >=.
std::size_t windows_path_units(std::string_view path) { return utf8_to_utf16(path).size(); }

bool windows_needs_verbatim_form(std::string_view full_path) {
  // With its NUL, a path of kWindowsFolderPathLimit units is already too long to create.
  return windows_path_units(full_path) >= kWindowsFolderPathLimit;
}

std::optional<std::string> windows_verbatim_form(std::string_view full_path) {
  const Prefix prefix = windows_prefix(full_path);
  if (prefix.kind == PrefixKind::verbatim || prefix.kind == PrefixKind::device) return std::string(full_path);
  if (!windows_is_absolute(full_path)) return std::nullopt;
  std::string verbatim;
  // The two leading separators give way to the new prefix; left in, they would stand doubled after
  // "UNC\".
  if (prefix.kind == PrefixKind::unc) {
    verbatim = "\\\\?\\UNC\\" + std::string(full_path.substr(2));
  } else {
    verbatim = "\\\\?\\" + std::string(full_path);
  }
  for (char& c : verbatim) {
    if (c == '/') c = '\\';
  }
  return verbatim;
}

std::optional<std::string> windows_ordinary_form(std::string_view path) {
  const Prefix prefix = windows_prefix(path);
  if (prefix.kind == PrefixKind::device) return std::nullopt;
  if (prefix.kind != PrefixKind::verbatim) return std::string(path);
  const std::string_view rest = path.substr(4);
  if (rest.starts_with("UNC\\")) {
    // A share is needed: "\\?\UNC\server" alone has no ordinary form.
    const auto [server, after_server] = next_component(path, 8, true);
    const auto [share, after_share] = next_component(path, after_server, true);
    if (server.empty() || share.empty()) return std::nullopt;
    return "\\\\" + std::string(path.substr(8));
  }
  // Without its prefix "\\?\C:x" would become relative to the drive's current folder, so it is
  // refused.
  if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\')) {
    return std::string(rest);
  }
  return std::nullopt;
}

namespace {

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and the superscript digits ¹²³),
// whatever follows a dot and whatever spaces end the base name.
bool is_reserved_device_name(std::string_view name) {
  // "nul .txt" is cut to "nul " here and to "nul" by the loop.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string folded = fold_ascii(base);
  if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul") return true;
  if (folded.size() < 4 || !(folded.starts_with("com") || folded.starts_with("lpt"))) return false;
  // "com10" leaves two digits and is no device. A superscript digit is two bytes in UTF-8, hence
  // the comparison as text.
  const std::string_view digit = std::string_view(folded).substr(3);
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

}  // namespace

bool windows_keeps_its_meaning(std::string_view ordinary_path) {
  const Prefix prefix = windows_prefix(ordinary_path);
  if (prefix.kind != PrefixKind::drive && prefix.kind != PrefixKind::unc) return false;
  if (ordinary_path.find('/') != std::string_view::npos) return false;
  // Server and share belong to the prefix and are not checked.
  std::size_t i = prefix.length;
  if (i < ordinary_path.size() && ordinary_path[i] == '\\') ++i;
  while (i < ordinary_path.size()) {
    const auto [name, after] = next_component(ordinary_path, i, true);
    if (name.empty() && after < ordinary_path.size()) return false;  // a doubled separator
    if (name == "." || name == "..") return false;
    // Win32 strips these endings, so "C:\a." would open "C:\a".
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return false;
    if (is_reserved_device_name(name)) return false;
    i = after;
  }
  return true;
}

// The limit here is 260, not the 248 of folder creation: 259 units and the NUL still fit.
std::string windows_shown_form(std::string_view final_path) {
  const auto ordinary = windows_ordinary_form(final_path);
  if (!ordinary || windows_path_units(*ordinary) >= kWindowsPathLimit || !windows_keeps_its_meaning(*ordinary)) {
    return std::string(final_path);
  }
  return *ordinary;
}

}  // namespace installer
