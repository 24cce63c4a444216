// A stand-in program for the process and shell tests: it notes the folder
// it was started in next to itself ("{program}.started"), then stays alive
// a few seconds so that a snapshot can see it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  if (argc > 0) {
    const std::filesystem::path program{argv[0]};
    std::ofstream note(program.string() + ".started", std::ios::binary);
    note << std::filesystem::current_path().string() << '\n' << argc;
  }
  std::this_thread::sleep_for(std::chrono::seconds(4));
  return 0;
}
