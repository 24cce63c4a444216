// The job folders this test process's engine jobs made in the temporary
// folder ("lumetra-installer-<pid>-<n>"), for tests that remove what their
// failed or killed jobs leave.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"

namespace installer::test_support {

inline std::set<std::filesystem::path> job_folders() {
  std::set<std::filesystem::path> folders;
  const std::string prefix = "lumetra-installer-" + std::to_string(platform::current_process_id()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(platform::temporary_folder().value())) {
    if (platform::path_text(entry.path().filename()).starts_with(prefix)) folders.insert(entry.path());
  }
  return folders;
}

}  // namespace installer::test_support
