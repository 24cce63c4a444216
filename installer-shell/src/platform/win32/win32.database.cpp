/*
 * Answers each database read with an error text on Windows, leaving the file and the query unused.
 */
#include "platform/database.h"

namespace installer::platform {

std::expected<std::vector<DatabaseRow>, std::string> read_database_rows(const std::filesystem::path& /*file*/,
                                                                        std::string_view /*query*/) {
  return std::unexpected(std::string("no such records on Windows"));
}

}  // namespace installer::platform
