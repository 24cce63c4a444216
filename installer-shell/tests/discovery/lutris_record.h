// Lutris's record as Lutris writes it: pga.db with its games table, made
// through the SQLite library by the statement Lutris runs
// (github.com/lutris/lutris at 4944e035887fc8be449cfa235281a7474a0e4ba9,
// lutris/database/schema.py: DATABASE["games"] through create_table and
// field_to_string); the shell reads id, directory, installed and
// configpath. The games' configs as Lutris writes them (lutris/config.py
// write_game_config and LutrisConfig.save, through lutris/util/yaml.py's
// PyYAML safe_dump: keys sorted, block style, empty sections left out by
// the dialog and written `{}` by the installer, non-ASCII text escaped in
// double quotes).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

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
  sqlite3_open(platform::path_text(file).c_str(), &database);
  return database;
}

inline void write_lutris_record(const std::filesystem::path& file, const std::vector<LutrisRow>& rows) {
  sqlite3* database = open_lutris_record(file);
  sqlite3_exec(database,
               "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, "
               "installer_slug TEXT, parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT, "
               "updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER, "
               "configpath TEXT, has_custom_banner INTEGER, has_custom_icon INTEGER, has_custom_coverart_big INTEGER, "
               "playtime REAL, service TEXT, service_id TEXT, discord_id TEXT)",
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

// The config a Lutris installer leaves for a Wine game
// (lutris/installer/installer.py, get_game_config then save): $GAMEDIR
// substituted, the script and its variables kept.
inline std::string lutris_installer_config(const std::string& exe, const std::string& prefix,
                                           const std::string& wine_version = "lutris-7.2") {
  return "game:\n  exe: " + exe + "\n  prefix: " + prefix +
         "\ngame_slug: ashen-vale\nname: Ashen Vale\nrequires: null\nscript:\n  files:\n  - setup: "
         "N/A:Select the game's setup file\n  game:\n    exe: $GAMEDIR/drive_c/GOG Games/Ashen Vale/Game.exe\n"
         "    prefix: $GAMEDIR\n  installer:\n  - task:\n      arch: win64\n      name: create_prefix\n"
         "      prefix: $GAMEDIR\nservice: gog\nservice_id: '1207664643'\nslug: ashen-vale-gog\nsystem: {}\n"
         "variables: {}\nversion: GOG\nwine:\n  version: " +
         wine_version + "\nyear: 2019\n";
}

// The config "Add locally installed game" leaves (lutris/config.py,
// LutrisConfig.save: empty sections dropped).
inline std::string lutris_added_config(const std::string& exe, const std::string& prefix = "") {
  std::string config = "game:\n  exe: " + exe + "\n";
  if (!prefix.empty()) config += "  prefix: " + prefix + "\n";
  return config;
}

}  // namespace installer::testing
