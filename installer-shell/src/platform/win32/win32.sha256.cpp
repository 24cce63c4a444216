/*
 * Computes SHA-256 digests through the system's CNG library, with the input given in one or more
 * pieces. State opens the provider and the hash, and keeps the latest status. After a failure
 * update does nothing, so callers need not check until finish, which returns the digest or the
 * error text. One object gives one digest.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/files.h"
#include "platform/sha256.h"

namespace installer::platform {
namespace {

std::string status_text(NTSTATUS status) {
  return "SHA-256 failed in bcrypt.dll (0x" + [status] {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // Takes four bits at a time from the top, so leading zeros stay and the text has eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) {
      hex.push_back(kDigits[(static_cast<unsigned long>(status) >> static_cast<unsigned>(shift)) & 0xFU]);
    }
    return hex;
  }() + ")";
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = 0;
  bool finished = false;
  State() {
    status = ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    // A negative NTSTATUS is a failure. The hash is made only from an open provider, so either
    // handle may stay null and the destructor tests both.
    if (status >= 0) status = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  if (state_->status < 0 || state_->finished) return;
  // BCryptHashData takes at most a ULONG's worth at a time.
  while (!bytes.empty() && state_->status >= 0) {
    // Pieces are at most 1 GiB: 2.5 GiB of input goes in as 1, 1 and 0.5. The cast is then within
    // a ULONG's range.
    const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1U << 30U));
    state_->status =
        ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), piece, 0);
    bytes.remove_prefix(piece);
  }
}

std::expected<payload::Digest, std::string> Sha256::finish() {
  payload::Digest digest{};
  // A finished hash cannot be used again, so a second call gets a fixed error. The flag is set
  // before the outcome is known, so a failed finish counts too.
  if (state_->finished) return std::unexpected(status_text(static_cast<NTSTATUS>(0xC0000008L)));
  state_->finished = true;
  if (state_->status >= 0) {
    state_->status = ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  }
  if (state_->status < 0) return std::unexpected(status_text(state_->status));
  return digest;
}

std::expected<payload::Digest, std::string> sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace installer::platform
