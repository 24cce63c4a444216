/*
 * Wraps a string of bytes in a COM stream that can be read but not changed. The bytes are const
 * for the object's whole life, so the read position is the one thing that moves, and Read, Seek,
 * CopyTo and Clone take the mutex to use it. Write and SetSize are refused with
 * STG_E_ACCESSDENIED. The object lives by its reference count: whoever receives it from
 * make_page_stream or Clone owns the first reference, and the last Release deletes it.
 */
#include "platform/win32/win32.page_serving.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace installer::platform {
namespace {

// Reads and seeks share one position under a lock. Answers IAgileObject,
// so COM hands it to other threads as it is, never through a proxy.
class PageStream final : public IStream, public IAgileObject {
 public:
  explicit PageStream(std::string bytes) : bytes_(std::move(bytes)) {}

  // Both bases bring their own IUnknown, so a cast has to pick one. IUnknown is answered through
  // IStream each time, as COM compares that pointer to tell whether two interfaces belong to one
  // object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
      *object = static_cast<IStream*>(this);
    } else if (IsEqualIID(iid, IID_IAgileObject)) {
      *object = static_cast<IAgileObject*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decremented value is kept in a local: once the count has dropped, another thread's
    // Release may delete the object, so references_ must not be read again.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG wanted, ULONG* read) override {
    if (buffer == nullptr && wanted != 0) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    // Seek may leave the position past the end; the test gives 0 then, where the unsigned
    // subtraction would wrap to a huge count.
    const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto count = static_cast<ULONG>(std::min<std::size_t>(left, wanted));
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (read != nullptr) *read = count;
    // A short read still succeeds, and S_FALSE tells the reader that the end was reached: with 10
    // bytes and the position at 8, a read of 4 copies 2 and returns S_FALSE.
    return count < wanted ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
    if (written != nullptr) *written = 0;
    return STG_E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard lock(mutex_);
    LONGLONG base = 0;
    switch (origin) {
      case STREAM_SEEK_SET:
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(position_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(bytes_.size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG target = base + move.QuadPart;
    // A target before the start is refused and the position stays where it was. One past the end
    // is accepted, and reads from there give no bytes.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::size_t>(target);
    if (position != nullptr) position->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    // The piece is copied out under the lock and written after the lock is released, so a slow
    // target does not hold up other readers, and one that calls back into this stream does not
    // deadlock.
    std::string chunk;
    {
      std::lock_guard lock(mutex_);
      const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
      const auto take = static_cast<std::size_t>(std::min<ULONGLONG>(left, count.QuadPart));
      // substr throws when its start lies beyond the size, which a seek past the end would cause;
      // the clamp turns that into an empty piece.
      chunk = bytes_.substr(std::min(position_, bytes_.size()), take);
      // The position moves by what was taken, even if the target then accepts less; the two counts
      // below report each amount separately.
      position_ += take;
    }
    ULONG done = 0;
    const HRESULT result = target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &done);
    if (read != nullptr) read->QuadPart = chunk.size();
    if (written != nullptr) written->QuadPart = done;
    return result;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_.size();
    stat->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
    if (copy == nullptr) return STG_E_INVALIDPOINTER;
    // The clone has its own bytes and its own lock. Nobody else can see it yet, so only this
    // stream's position needs guarding.
    auto* clone = new PageStream(bytes_);
    std::lock_guard lock(mutex_);
    clone->position_ = position_;
    *copy = clone;
    return S_OK;
  }

 private:
  // Private, so that the object cannot sit on the stack or be deleted from outside: Release is the
  // way to end it.
  ~PageStream() = default;

  std::atomic<ULONG> references_{1};
  const std::string bytes_;
  std::mutex mutex_;
  std::size_t position_ = 0;
};

}  // namespace

IStream* make_page_stream(std::string bytes) { return new PageStream(std::move(bytes)); }

}  // namespace installer::platform
