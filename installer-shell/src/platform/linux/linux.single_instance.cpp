// One running instance through a POSIX socket.
// The claim is a listening socket in the abstract namespace, named after
// the user, the display and the key; it goes with the process. A later
// start connects, and the holder's main loop answers with one byte once it
// has brought its window forward. A holder on its way out answers nothing
// and soon frees the name, which the later start then takes itself.
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/linux/linux.handle.h"
#include "platform/single_instance.h"

namespace installer::platform {
namespace {

constexpr auto kAnswerLimit = std::chrono::seconds(5);

// Windows are brought forward only on the display they are shown on.
std::string display_name() {
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return std::string(variable) + "=" + value;
  }
  return {};
}

sockaddr_un socket_address(std::string_view key, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = instance_name(std::to_string(::getuid()) + "\n" + display_name() + "\n" + std::string(key));
  // sun_path[0] == 0: the abstract namespace, no file on disk.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool same_user(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

std::string system_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class SocketClaim : public InstanceClaim {
 public:
  explicit SocketClaim(FileDescriptor socket) : socket_(std::move(socket)) {
    source_ = g_unix_fd_add(socket_.get(), G_IO_IN, &SocketClaim::knocked, this);
  }
  SocketClaim(const SocketClaim&) = delete;
  SocketClaim& operator=(const SocketClaim&) = delete;
  ~SocketClaim() override {
    if (source_ != 0) g_source_remove(source_);
  }
  // Set from a task thread (a hand-over that found no successor), read on
  // the main loop's.
  void on_activate(std::function<void()> bring_forward) override {
    const std::scoped_lock lock(mutex_);
    bring_forward_ = std::move(bring_forward);
  }

 private:
  static gboolean knocked(int, GIOCondition, gpointer self_ptr) {
    auto* self = static_cast<SocketClaim*>(self_ptr);
    const FileDescriptor caller(::accept4(self->socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (caller.get() >= 0 && same_user(caller.get())) {
      std::function<void()> bring_forward;
      {
        const std::scoped_lock lock(self->mutex_);
        bring_forward = self->bring_forward_;
      }
      if (bring_forward) bring_forward();
      const char done = '1';
      [[maybe_unused]] const auto written = ::send(caller.get(), &done, 1, MSG_NOSIGNAL);
    }
    return G_SOURCE_CONTINUE;
  }

  FileDescriptor socket_;
  guint source_ = 0;
  std::mutex mutex_;
  std::function<void()> bring_forward_;
};

enum class Knock { answered, nobody, no_answer };

// Asks the holder of `address` to bring its window forward.
Knock knock(const sockaddr_un& address, socklen_t length) {
  const FileDescriptor caller(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (caller.get() < 0) return Knock::nobody;
  if (::connect(caller.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return Knock::nobody;
  // Another user's socket under this name is no shell of ours.
  if (!same_user(caller.get())) return Knock::nobody;
  pollfd wait{caller.get(), POLLIN, 0};
  char answer = 0;
  if (::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kAnswerLimit).count())) == 1 &&
      ::recv(caller.get(), &answer, 1, 0) == 1) {
    return Knock::answered;
  }
  return Knock::no_answer;
}

}  // namespace

std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(std::string_view key) {
  socklen_t length = 0;
  const sockaddr_un address = socket_address(key, length);
  const auto give_up = std::chrono::steady_clock::now() + kAnswerLimit;
  for (;;) {
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0) return std::unexpected(system_text("socket"));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      if (::listen(listener.get(), 8) != 0) return std::unexpected(system_text("listen"));
      return std::make_unique<SocketClaim>(std::move(listener));
    }
    if (errno != EADDRINUSE) return std::unexpected(system_text("bind"));
    const Knock answer = knock(address, length);
    if (answer == Knock::answered) return nullptr;
    // A holder that is ending frees the name soon; one that neither
    // answers nor ends lets this start run without a claim.
    if (std::chrono::steady_clock::now() >= give_up)
      return std::unexpected(std::string("no answer from the running shell"));
    if (answer == Knock::nobody) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace installer::platform
