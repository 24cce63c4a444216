// A machine for the game's start, as the launch tests stand it in: running
// processes are a list, and opening an address or starting a program is
// recorded and, unless told otherwise, adds one process of the game; the
// clock only moves when the code waits. Header only: the launch tests use
// it, and the kit's library stays below their floor.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/system_services.h"

namespace installer::test_support {

struct LaunchMachine {
  std::string game;  // the game's program, as the process list shows every process
  std::vector<platform::ProcessEntry> running;
  bool start_adds_process = true;
  std::expected<void, std::string> open_answer;
  std::expected<void, std::string> start_answer;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> started;  // program, working folder
  std::vector<std::vector<std::string>> launched;            // a launcher's program, then its arguments
  std::chrono::steady_clock::time_point now{std::chrono::seconds(5)};
  SystemServices system;

  void add_game_process() { running.push_back({static_cast<std::uint32_t>(100 + running.size()), "Game.exe"}); }

  // `system` with its processes, opening, starting and clock on this
  // machine. Called again after the machine is copied or assigned.
  SystemServices& wire() {
    system.processes = {
        [this] { return std::expected<std::vector<platform::ProcessEntry>, std::string>(running); },
        [this](std::uint32_t) -> std::optional<std::string> { return game; },
    };
    system.open_with_shell = [this](std::string_view target) {
      opened.emplace_back(target);
      if (open_answer && start_adds_process) add_game_process();
      return open_answer;
    };
    system.start_program = [this](const std::string& program, const std::string& folder) {
      started.emplace_back(program, folder);
      if (start_answer && start_adds_process) add_game_process();
      return start_answer;
    };
    system.start_launcher = [this](const std::string& program, const std::vector<std::string>& arguments) {
      std::vector<std::string> line{program};
      line.insert(line.end(), arguments.begin(), arguments.end());
      launched.push_back(std::move(line));
      if (start_answer && start_adds_process) add_game_process();
      return start_answer;
    };
    system.clock = {[this] { return now; }, [this](std::chrono::milliseconds pause) { now += pause; }};
    return system;
  }
};

}  // namespace installer::test_support
