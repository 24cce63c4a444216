// The itch app's butler.db as butler writes it: the caves and
// install_locations tables made by its model layer from the models'
// fields, snake_case columns, INTEGER for numbers and flags, TEXT for
// strings (github.com/itchio/butler at
// 2daee6fca898bbd960d215ef12f4094a4601d798, database/models/cave.go, and at
// 78ca0772940af8aeeda57a7b817bad89d9ac6ecb, install_location.go;
// github.com/itchio/hades at a8d6dbc54c6d72da260ec0d99b227589c97b69fc,
// automigrate.go). The shell reads custom_install_folder,
// install_folder_name and the location's path.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace installer::testing {

struct ItchCave {
  std::string id;
  std::string location_id;
  std::string folder_name;
  std::string custom_folder{};
};

struct ItchLocation {
  std::string id;
  std::string path;
};

inline void write_itch_record(const std::filesystem::path& file, const std::vector<ItchLocation>& locations,
                              const std::vector<ItchCave>& caves) {
  std::filesystem::create_directories(file.parent_path());
  sqlite3* database = nullptr;
  sqlite3_open(platform::path_text(file).c_str(), &database);
  sqlite3_exec(database,
               "CREATE TABLE install_locations (id TEXT, path TEXT, PRIMARY KEY (id));"
               "CREATE TABLE caves (id TEXT, game_id INTEGER, external_game_id INTEGER, upload_id INTEGER, "
               "build_id INTEGER, morphing INTEGER, pinned INTEGER, installed_at DATETIME, last_touched_at DATETIME, "
               "seconds_run INTEGER, snoozed_at DATETIME, verdict JSON, installed_size INTEGER, "
               "install_location_id TEXT, install_folder_name TEXT, custom_install_folder TEXT, PRIMARY KEY (id))",
               nullptr, nullptr, nullptr);
  for (const ItchLocation& location : locations) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO install_locations VALUES (?, ?)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, location.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, location.path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }
  for (const ItchCave& cave : caves) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO caves (id, game_id, upload_id, installed_size, install_location_id, "
                       "install_folder_name, custom_install_folder, verdict) VALUES (?, 1, 2, 3, ?, ?, ?, '{}')",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, cave.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, cave.location_id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, cave.folder_name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 4, cave.custom_folder.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }
  sqlite3_close(database);
}

}  // namespace installer::testing
