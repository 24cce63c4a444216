// A mutex-guarded value with poisoning: a holder that leaves by an exception
// marks the lock poisoned, and every later taker gets an error text instead of
// the value. std::mutex has no such notion, so it is kept here.
#pragma once

#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

namespace installer {

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(other.owner_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {
      other.owner_ = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}

  std::expected<Guard, std::string> lock() {
    Guard guard(*this);
    if (poisoned_) return std::unexpected(std::string(kPoisonedLock));
    return guard;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // only touched while mutex_ is held
  T value_{};
};

}  // namespace installer
