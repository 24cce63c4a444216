/*
 * Turns the command line's options into a PackRequest and has write_packed_program write the
 * result. The steps run from the cheapest refusal to the write: options, package check, shell
 * program, loader. Each returns its status at once on failure, so the output is not touched before
 * the last step.
 */
#include "main/pack_command.h"

#include "kernel/packed_program.h"
#include "main/package_check.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_arguments.h"

namespace installer {
namespace {

constexpr std::string_view kWebViewLoaderName = "WebView2Loader.dll";

// Goes by the two bytes that begin a Windows executable, not by the file's name or the system
// doing the packing, so a Windows shell packed elsewhere still gets its loader. A file whose head
// cannot be read counts as no Windows program.
bool is_windows_program(const std::filesystem::path& path) {
  auto head = platform::read_file_head(path, 2);
  return head && *head == "MZ";
}

}  // namespace

int run_pack(const RunOptions& options) {
  platform::ReportStreams streams;
  if (!options.pack || !options.engine || !options.output) {
    streams.error(std::string(kPackUsage) + "\n");
    return 2;
  }
  // The same check and report as "--check-package": nothing is packed
  // that the player would see broken.
  const PackageCheck check = check_package_folder(*options.pack, options.mode);
  if (const int status = package_check_status(check); status != 0) {
    streams.error(package_check_text(*options.pack, check));
    return status;
  }

  PackRequest request;
  request.package_folder = platform::to_path(*options.pack);
  request.engine = platform::to_path(*options.engine);
  request.output = platform::to_path(*options.output);
  request.mode = options.mode;
  request.title = options.title;
  if (options.shell) {
    request.shell = platform::to_path(*options.shell);
  } else {
    // Without "--shell" the running program itself becomes the shell that is packed.
    auto own = platform::own_program_file();
    if (!own) {
      streams.error("Не удалось найти программу установщика: " + own.error() + "\n");
      return 1;
    }
    request.shell = *own;
  }
  // A Windows program loads the WebView2 loader from beside itself: it
  // travels in the payload, taken from beside the program packed into.
  if (is_windows_program(request.shell)) {
    request.loader = request.shell.parent_path() / platform::to_path(kWebViewLoaderName);
    // The head is read only to learn whether the file can be read; its bytes are not compared.
    if (!platform::read_file_head(*request.loader, 2)) {
      streams.error(platform::path_text(*request.loader) +
                    ": нет файла WebView2Loader.dll рядом с программой установщика\n");
      return 1;
    }
  }
  if (auto written = write_packed_program(request); !written) {
    streams.error("Не удалось упаковать установщик: " + written.error() + "\n");
    return 1;
  }
  streams.output("Установщик записан: " + *options.output + "\n");
  return 0;
}

}  // namespace installer
