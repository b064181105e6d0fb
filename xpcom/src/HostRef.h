// Reference counting as the host's own objects do it, and an owning pointer for the
// XPCOM objects the runtime holds (its own and the components').
#ifndef ZOLVANE_XPCOM_HOSTREF_H
#define ZOLVANE_XPCOM_HOSTREF_H

#include "nscore.h"

#include <pratom.h>

#include <utility>

namespace zolvane_host {

// Atomic (NSPR) counts; both return the new count. When Release's count reaches 0 it is
// held at 1 for the destruction the caller then does, so references taken and dropped
// by a destructor cannot destroy twice.
inline nsrefcnt AtomicAddRef(PRInt32& aCount) {
  return static_cast<nsrefcnt>(PR_AtomicIncrement(&aCount));
}

inline nsrefcnt AtomicReleaseCount(PRInt32& aCount) {
  const PRInt32 count = PR_AtomicDecrement(&aCount);
  if (count == 0) {
    aCount = 1;
  }
  return static_cast<nsrefcnt>(count);
}

// Owns one reference to an XPCOM object (or none). Copying adds a reference; moving
// passes it on. Release runs the object's code: drop a Ref only where a callback into
// the runtime is safe.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* aObject) : mObject(aObject) {
    if (mObject) {
      mObject->AddRef();
    }
  }
  Ref(const Ref& aOther) : Ref(aOther.mObject) {}
  Ref& operator=(const Ref& aOther) {
    Ref copy(aOther);
    std::swap(mObject, copy.mObject);
    return *this;
  }
  Ref(Ref&& aOther) noexcept : mObject(std::exchange(aOther.mObject, nullptr)) {}
  Ref& operator=(Ref&& aOther) noexcept {
    if (this != &aOther) {
      Reset();
      mObject = std::exchange(aOther.mObject, nullptr);
    }
    return *this;
  }
  ~Ref() { Reset(); }

  // Takes over a reference the caller already owns.
  static Ref Adopt(T* aObject) {
    Ref ref;
    ref.mObject = aObject;
    return ref;
  }
  void Reset() {
    if (T* object = std::exchange(mObject, nullptr)) {
      object->Release();
    }
  }
  T* get() const { return mObject; }
  T* operator->() const { return mObject; }
  explicit operator bool() const { return mObject != nullptr; }

 private:
  T* mObject = nullptr;
};

}  // namespace zolvane_host

#endif  // ZOLVANE_XPCOM_HOSTREF_H
