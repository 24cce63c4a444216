// Reading a database's rows through SQLite, read-only: one file for both
// systems, as SQLite is the same library on each (Debian's on Linux, its
// amalgamation in the Windows build).
#include <sqlite3.h>

#include <memory>

#include "platform/database.h"
#include "platform/files.h"

namespace installer::platform {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The file (its UTF-8 text) as an SQLite URI: every byte but the
// unreserved ones as %XX, so a '?' or '#' in a folder name stays part of
// the path, a Windows path's '\' and ':' reach the system as they are, and
// a path that starts with two slashes (a Windows share) is not taken for
// the URI's authority.
std::string file_uri(const std::string& path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (c == '/' && uri.size() > 5);
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

std::expected<std::vector<DatabaseRow>, std::string> read_database_rows(const std::filesystem::path& file,
                                                                        std::string_view query) {
  sqlite3* opened = nullptr;
  const int open_code =
      sqlite3_open_v2(file_uri(path_text(file)).c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const std::unique_ptr<sqlite3, CloseDatabase> database(opened);
  if (open_code != SQLITE_OK) return std::unexpected(std::string(sqlite3_errstr(open_code)));
  sqlite3_stmt* prepared = nullptr;
  const int prepare_code =
      sqlite3_prepare_v2(database.get(), query.data(), static_cast<int>(query.size()), &prepared, nullptr);
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
  if (prepare_code != SQLITE_OK) return std::unexpected(std::string(sqlite3_errmsg(database.get())));
  std::vector<DatabaseRow> rows;
  for (;;) {
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return rows;
    if (step != SQLITE_ROW) return std::unexpected(std::string(sqlite3_errmsg(database.get())));
    DatabaseRow row;
    const int columns = sqlite3_column_count(statement.get());
    for (int column = 0; column < columns; ++column) {
      const unsigned char* text = sqlite3_column_text(statement.get(), column);
      if (text == nullptr) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                     static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column))));
      }
    }
    rows.push_back(std::move(row));
  }
}

}  // namespace installer::platform
