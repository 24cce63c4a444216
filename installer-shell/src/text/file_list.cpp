#include "text/file_list.h"

#include <algorithm>
#include <set>

namespace installer {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Relative, with "/" separators, every part a real name.
bool is_listed_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find(':') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::expected<std::vector<ListedFile>, std::string> parse_file_list(std::string_view text) {
  std::vector<ListedFile> files;
  std::set<std::string> seen;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string place = "строка " + std::to_string(number) + ": ";
    if (line.size() < 67 || !std::all_of(line.begin(), line.begin() + 64, is_hex) || line[64] != ' ' ||
        (line[65] != ' ' && line[65] != '*')) {
      return std::unexpected(place + "ожидается SHA-256 из 64 шестнадцатеричных цифр, два пробела и путь файла");
    }
    const std::string path(line.substr(66));
    if (!is_listed_path(path)) {
      std::string problem = place;
      problem += "путь «";
      problem += path;
      problem += "» должен вести внутрь папки translation, через «/»";
      return std::unexpected(problem);
    }
    if (!seen.insert(path).second) {
      std::string problem = place;
      problem += "файл «";
      problem += path;
      problem += "» указан второй раз";
      return std::unexpected(problem);
    }
    std::string digest(line.substr(0, 64));
    for (char& c : digest) c = lower(c);
    files.push_back({std::move(digest), path});
  }
  return files;
}

}  // namespace installer
