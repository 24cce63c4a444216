// One shell per package: the first start for a key (the package folder's
// canonical form) holds a claim on it in the user's desktop session; a
// later start for the same key brings the holder's window to the front and
// ends instead of opening a second window.
//
// A shell that restarts itself (elevated) lets go of its claim (destroys
// it) before it starts its successor, which then claims the key as a
// first start does; a successor that never comes leaves the key free, and
// the old shell may claim it again.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace installer::platform {

class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  // Called on the window thread when a later start asks for the window
  // (where the later start cannot bring it forward itself); an empty
  // function forgets the earlier one.
  virtual void on_activate(std::function<void()> bring_forward) = 0;
};

// A claim on `key`, or nullptr when another shell of this user and desktop
// session holds it: that shell's window has then been asked to the front.
// An error text when the system offers no way to claim (the shell then
// runs without a claim).
std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(std::string_view key);

// The key's system-wide name part: "lumetra-installer-" and 16 lower-case
// hexadecimal digits of the key's 64-bit FNV-1a hash.
std::string instance_name(std::string_view key);

}  // namespace installer::platform
