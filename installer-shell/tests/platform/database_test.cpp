// The database reader, the same on both systems: rows of another program's
// SQLite file, read without locking against that program, from folders
// whose names an address would misread, and a clear error for anything
// that is not such a file.
#include "platform/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_folder.h"

namespace installer::platform {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// A database written as a launcher writes one: through the library, with
// a table of games.
Database write_database(const std::filesystem::path& file, const char* statements) {
  std::filesystem::create_directories(file.parent_path());
  sqlite3* opened = nullptr;
  EXPECT_EQ(sqlite3_open(path_text(file).c_str(), &opened), SQLITE_OK);
  Database database(opened);
  EXPECT_EQ(sqlite3_exec(database.get(), statements, nullptr, nullptr, nullptr), SQLITE_OK);
  return database;
}

constexpr const char* kGames =
    "CREATE TABLE games (id INTEGER PRIMARY KEY, title TEXT, folder TEXT);"
    "INSERT INTO games VALUES (1, 'Ashen', 'C:\\Games\\Ashen'), (2, 'Пепел', NULL);";
constexpr std::string_view kQuery = "SELECT id, title, folder FROM games ORDER BY id";

void expect_games(const std::expected<std::vector<DatabaseRow>, std::string>& rows) {
  ASSERT_TRUE(rows.has_value()) << rows.error();
  ASSERT_EQ(rows->size(), 2U);
  EXPECT_EQ((*rows)[0], (DatabaseRow{"1", "Ashen", "C:\\Games\\Ashen"}));
  EXPECT_EQ((*rows)[1], (DatabaseRow{"2", "Пепел", std::nullopt}));
}

TEST(DatabaseReader, ReadsRowsFromFoldersWhoseNamesAnAddressWouldMisread) {
  const test_support::TestFolder folder("database-names");
  std::vector<std::string> names = {"plain", "hash#part", "100%25 done", "Игры", "a&b=c;mode=rw"};
#ifndef _WIN32
  names.emplace_back("what?immutable=0");  // A name Windows does not allow.
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = folder.path() / to_path(name) / "butler.db";
    write_database(file, kGames);
    expect_games(read_database_rows(file, kQuery));
  }
}

TEST(DatabaseReader, ReadsWhileTheOwnerHoldsItsWriteLockAndNeverTouchesTheFile) {
  const test_support::TestFolder folder("database-locked");
  const std::filesystem::path file = folder.path() / "pga.db";
  const Database owner = write_database(file, kGames);
  ASSERT_EQ(sqlite3_exec(owner.get(), "BEGIN EXCLUSIVE; UPDATE games SET title = 'changed'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  expect_games(read_database_rows(file, kQuery));
  EXPECT_EQ(sqlite3_exec(owner.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  // No journal or lock file of the reader's is left beside the record.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().filename(), "pga.db");
}

TEST(DatabaseReader, AnythingButSuchARecordIsAClearError) {
  const test_support::TestFolder folder("database-malformed");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"json", "{ \"games\": [] }"},
      {"header only", "SQLite format 3"},
      {"header and garbage", std::string("SQLite format 3\0", 16) + std::string(84, '\xff') + std::string(4000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder.path() / "record.db";
    ASSERT_TRUE(write_file(file, c.bytes).has_value());
    const auto rows = read_database_rows(file, kQuery);
    ASSERT_FALSE(rows.has_value());
    EXPECT_FALSE(rows.error().empty());
  }
  EXPECT_FALSE(read_database_rows(folder.path() / "absent.db", kQuery).has_value());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent.db"));
  EXPECT_FALSE(read_database_rows(folder.path(), kQuery).has_value());
  // A database of another program: the query's table is not there.
  const std::filesystem::path other = folder.path() / "other.db";
  write_database(other, "CREATE TABLE things (id INTEGER)");
  const auto rows = read_database_rows(other, kQuery);
  ASSERT_FALSE(rows.has_value());
  EXPECT_NE(rows.error().find("games"), std::string::npos) << rows.error();
}

}  // namespace
}  // namespace installer::platform
