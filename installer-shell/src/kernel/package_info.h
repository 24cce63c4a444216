// The `package_info` page command: the translation package, "package.json"
// and "art.webp" in the assets folder, summarised for the page. Read afresh
// on every call.
#pragma once

#include <expected>
#include <string>

#include "kernel/command_context.h"
#include "kernel/session.h"
#include "text/json.h"

namespace installer {

inline constexpr std::string_view kPackageNotObject = "Описание пакета должно быть объектом JSON";

// Reads and parses "package.json" of the assets folder (read errors as
// "Не удалось прочитать пакет: {system text}", parse errors as the JSON
// reader's text).
std::expected<Json, std::string> read_package_value(const std::string& assets_folder);

// Builds the summary from what was read: the package object with
// `artwork`, `mode` and `gameRoot` set by the shell.
std::expected<Json, std::string> package_summary(Json package, std::string_view artwork_bytes, const Session& session);

// The summary of the run's package.
std::expected<Json, std::string> package_info(const Session& session);

}  // namespace installer
