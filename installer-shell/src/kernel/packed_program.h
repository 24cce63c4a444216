// A packed installer: the shell's program with a payload (the package's
// files, the engine and, on Windows, the WebView2 loader) after it, one
// file a player starts (format: text/payload_format.h). Here the program
// finds its payload, checks it and unpacks it into a folder of its own in
// the temporary folder, removed again when the run ends; and the author's
// side writes one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "text/payload_format.h"

namespace installer {

// The payload of the program open in `program`: nullopt when it carries
// none; otherwise its trailer, or the player's sentence for a file cut
// short, of a newer format or with a trailer that does not fit.
std::expected<std::optional<payload::Trailer>, std::string> find_payload(const platform::FileReader& program);

// The unpack folders of one packed program share this prefix:
// "lumetra-installer-unpack-{first 16 hex digits of the payload's SHA-256}-".
std::string unpack_folder_prefix(const payload::Trailer& trailer);

// A folder a packed program unpacked into; removed, with all it holds,
// when the last owner goes.
class UnpackedPayload {
 public:
  UnpackedPayload(std::filesystem::path folder, payload::Index index);
  UnpackedPayload(UnpackedPayload&& other) noexcept;
  UnpackedPayload& operator=(UnpackedPayload&&) = delete;
  UnpackedPayload(const UnpackedPayload&) = delete;
  UnpackedPayload& operator=(const UnpackedPayload&) = delete;
  ~UnpackedPayload();

  const std::filesystem::path& folder() const { return folder_; }
  const payload::Index& index() const { return index_; }
  std::filesystem::path package_folder() const;
  std::filesystem::path engine() const;
  std::optional<std::filesystem::path> loader_folder() const;
  // The programs unpacked (the engine, the removal worker), held open from
  // unpacking to the end of the run, each with the identity it had then.
  std::vector<std::pair<std::filesystem::path, platform::FileIdentity>> held_programs() const;

 private:
  friend std::expected<UnpackedPayload, std::string> unpack_payload(const platform::FileReader&,
                                                                    const payload::Trailer&,
                                                                    const std::filesystem::path&, std::uint32_t);
  std::filesystem::path folder_;
  payload::Index index_;
  std::vector<std::pair<std::filesystem::path, platform::HeldFile>> held_;
};

// Unpacks the payload into a new folder under `temporary_folder`, named
// "{prefix}{process id}-{n}" and made privately (never an existing one),
// reading and hashing the payload once. Nothing is written outside that
// folder; on any problem (a wrong hash, an entry that would leave the
// folder, a link, a name given twice, an entry larger than the payload, a
// full disk) the folder is removed and the answer is the player's
// sentence. A wrong hash is told over any other problem, so an altered
// download reads as one.
std::expected<UnpackedPayload, std::string> unpack_payload(const platform::FileReader& program,
                                                           const payload::Trailer& trailer,
                                                           const std::filesystem::path& temporary_folder,
                                                           std::uint32_t process_id);

// Removes the unpack folders of this packed program that runs killed
// before their end left in `temporary_folder`: those named with its prefix
// whose process is neither `self` nor `running`, that are folders
// themselves (no link under the name) and that this run's account owns.
// Answers how many went.
int remove_leftover_unpack_folders(const std::filesystem::path& temporary_folder, const payload::Trailer& trailer,
                                   std::uint32_t self, const std::function<bool(std::uint32_t process_id)>& running);

// The player's sentence for a disk that is full while unpacking.
std::string disk_full_sentence(const std::string& system_text);

// What the author packs.
struct PackRequest {
  std::filesystem::path package_folder;
  std::filesystem::path engine;
  std::filesystem::path shell;                  // the program to pack into
  std::optional<std::filesystem::path> loader;  // WebView2Loader.dll for a Windows program
  std::filesystem::path output;
  std::string mode = "install";
  std::optional<std::string> title;
};

// The package folder's files as entries (relative names, "/"-separated),
// sorted; a link, or anything but files and folders, is refused with its
// name.
std::expected<std::vector<std::pair<std::string, std::filesystem::path>>, std::string> package_files(
    const std::filesystem::path& package_folder);

// What packing into a signed program says after its path: its certificate
// table would end up inside the packed program, whose signature would then
// be broken and could not be made again.
inline constexpr std::string_view kSignedShell =
    "уже подписана: упакуйте в неподписанную программу установщика, а подпишите собранный установщик";

// Writes the packed program: the shell, the payload, the trailer. The
// output is written beside its final name and renamed into place once
// whole, so a failed pack leaves no half file. A shell that carries a
// signature is refused (kSignedShell). Errors are texts for the author.
std::expected<void, std::string> write_packed_program(const PackRequest& request);

}  // namespace installer
