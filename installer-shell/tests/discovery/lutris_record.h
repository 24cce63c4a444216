// Lutris's record as Lutris writes it: pga.db with its games table (the
// columns Lutris keeps, of which the shell reads id, directory and
// installed). Made through the SQLite library, as Lutris makes it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace installer::testing {

struct LutrisRow {
  int id;
  std::string slug;
  std::optional<std::string> directory;
  int installed;
};

inline sqlite3* open_lutris_record(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  sqlite3* database = nullptr;
  sqlite3_open(file.c_str(), &database);
  return database;
}

inline void write_lutris_record(const std::filesystem::path& file, const std::vector<LutrisRow>& rows) {
  sqlite3* database = open_lutris_record(file);
  sqlite3_exec(database,
               "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, installer_slug TEXT, "
               "parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT, updated DATETIME, "
               "lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER, configpath TEXT, "
               "has_custom_banner INTEGER, has_custom_icon INTEGER, has_custom_coverart_big INTEGER, playtime REAL, "
               "hidden INTEGER, service TEXT, service_id TEXT, discord_id TEXT)",
               nullptr, nullptr, nullptr);
  for (const LutrisRow& row : rows) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO games (id, name, slug, platform, runner, directory, installed, configpath) "
                       "VALUES (?, ?, ?, 'Windows', 'wine', ?, ?, ?)",
                       -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, row.id);
    sqlite3_bind_text(statement, 2, row.slug.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, row.slug.c_str(), -1, SQLITE_TRANSIENT);
    if (row.directory)
      sqlite3_bind_text(statement, 4, row.directory->c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(statement, 4);
    sqlite3_bind_int(statement, 5, row.installed);
    sqlite3_bind_text(statement, 6, (row.slug + "-1700000000").c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }
  sqlite3_close(database);
}

}  // namespace installer::testing
