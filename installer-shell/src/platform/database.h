// Reading another program's SQLite database (a store's record) without
// ever getting in its way: the file is opened read-only and immutable, so
// no lock is taken and no journal is touched, and the program that owns
// it may write on meanwhile.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer::platform {

// One row: each column's value as text, a NULL as nullopt.
using DatabaseRow = std::vector<std::optional<std::string>>;

// The rows `query` (the caller's own fixed text, never outside input)
// gives on the database in `file`. Errors are the library's texts. The
// same on both systems.
std::expected<std::vector<DatabaseRow>, std::string> read_database_rows(const std::filesystem::path& file,
                                                                        std::string_view query);

}  // namespace installer::platform
