// SHA-256 through OpenSSL's EVP digest calls.
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace installer::platform {

// Holds the OpenSSL context together with the two flags that keep update() and finish() from using
// it once it has failed or been finalized.
struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Relies on declaration order: context must stay above this member, and a null context skips the
  // init call.
  bool failed = context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;
  bool finished = false;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // EVP_MD_CTX_free accepts null, so a failed allocation needs no check.
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  if (state_->failed || state_->finished) return;
  // The error is only remembered here; finish() reports it.
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) state_->failed = true;
}

std::expected<payload::Digest, std::string> Sha256::finish() {
  payload::Digest digest{};
  unsigned int length = 0;
  const bool done = !state_->failed && !state_->finished &&
                    EVP_DigestFinal_ex(state_->context, digest.data(), &length) == 1 && length == digest.size();
  // Set on failure too, so a second finish() returns the error and later updates are ignored.
  state_->finished = true;
  if (!done) return std::unexpected(std::string("SHA-256 failed in libcrypto"));
  return digest;
}

std::expected<payload::Digest, std::string> sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace installer::platform
