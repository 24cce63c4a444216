// SHA-256 over bytes given in pieces, from the system's own well-kept
// implementation (Linux: OpenSSL's libcrypto; Windows: CNG, bcrypt.dll),
// which use the processor's SHA instructions where it has them.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "text/payload_format.h"

namespace installer::platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of every byte given; the system's text when its hashing
  // failed. Ends this hash: later calls are errors.
  std::expected<payload::Digest, std::string> finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The digest of `bytes` at once.
std::expected<payload::Digest, std::string> sha256(std::string_view bytes);

}  // namespace installer::platform
