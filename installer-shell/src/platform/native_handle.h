// The one RAII owner of a native handle: a file descriptor, a Win32 kernel
// handle or registry key, a GLib object. `Traits` says what the handle is:
//
//   struct Traits {
//     using Value = ...;                  // the handle type
//     static Value invalid();             // the value that owns nothing
//     static bool is_valid(Value value);  // false for every "no handle" form
//     static void close(Value value);     // releases a valid handle
//   };
//
// Moving transfers ownership; the handle is released when the owner ends
// or is reset.
#pragma once

#include <utility>

namespace installer::platform {

template <class Traits>
class NativeHandle {
 public:
  using Value = typename Traits::Value;

  NativeHandle() noexcept = default;
  explicit NativeHandle(Value value) noexcept : value_(value) {}
  NativeHandle(NativeHandle&& other) noexcept : value_(other.release()) {}
  NativeHandle& operator=(NativeHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  NativeHandle(const NativeHandle&) = delete;
  NativeHandle& operator=(const NativeHandle&) = delete;
  ~NativeHandle() { reset(); }

  [[nodiscard]] Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::is_valid(value_); }

  // Gives up ownership without releasing.
  [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::invalid()); }

  // Releases the handle held, if any, and takes `value`.
  void reset(Value value = Traits::invalid()) noexcept {
    const Value old = std::exchange(value_, value);
    if (Traits::is_valid(old)) Traits::close(old);
  }

 private:
  Value value_ = Traits::invalid();
};

}  // namespace installer::platform
