// The system's default handler as the link and folder tests stand it in:
// it records every address or folder handed to it and answers `answer`.
// Header only: the kernel's tests use it, and the kit's library stays below
// their floor.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/system_services.h"

namespace installer::test_support {

struct RecordingShell {
  std::vector<std::string> opened;
  std::expected<void, std::string> answer;

  SystemServices services() {
    SystemServices services;
    services.open_with_shell = [this](std::string_view target) {
      opened.emplace_back(target);
      return answer;
    };
    return services;
  }
};

}  // namespace installer::test_support
