// What the script bridge keeps: per wrapper (the native object's identity and interface
// pointers), per class (its class object and service), and for the whole bridge (the
// runtime, the known interfaces, the weak table of wrappers, the prototypes); and the
// helpers by which a native function of the bridge finds its record and the state.
// Internal to host/js/Bridge*.cpp.
#ifndef ZOLVANE_HOST_JS_BRIDGESTATE_H
#define ZOLVANE_HOST_JS_BRIDGESTATE_H

#include <js/CallArgs.h>
#include <js/PropertyDescriptor.h>
#include <js/RootingAPI.h>
#include <js/TypeDecls.h>
#include <jsfriendapi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ScriptBinding.h"
#include "ZolvaneHostRuntime.h"
#include "nsID.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsISupports.h"

namespace zjs {

class BridgeState;

namespace bridge {

// The most parameters a method may have; the dispatcher keeps their buffers in fixed arrays.
constexpr std::size_t kMaxParams = 8;

// The attributes of every property the bridge defines on its own objects.
constexpr unsigned kReadOnly = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;

// nsISupports: always interface 0 of the bridge.
extern const ZsInterface kSupportsInterface;

// Defines aName on aOn as a native function with aRecord in its native slot 0 and aState in
// slot 1 (read back with CalleeRecord and CalleeState). Null with an exception pending.
JSFunction* DefineNative(JSContext* aCx, JS::HandleObject aOn, const char* aName, JSNative aCall,
                         unsigned aArgs, const void* aRecord, BridgeState* aState,
                         unsigned aAttributes = JSPROP_ENUMERATE);

// The record and the state of the called native (made by DefineNative).
template <typename T>
T* CalleeRecord(const JS::CallArgs& aArgs) {
  return static_cast<T*>(js::GetFunctionNativeReserved(&aArgs.callee(), 0).toPrivate());
}
BridgeState* CalleeState(const JS::CallArgs& aArgs);

}  // namespace bridge

// What a wrapper holds: the native object's identity (one reference) and the interface
// pointers obtained so far. A pointer equal to the identity carries no reference of its own.
struct WrapperNative {
  BridgeState* mState;
  nsISupports* mIdentity;
  struct Entry {
    std::size_t mIndex;  // in BridgeState::mInterfaces
    nsISupports* mPointer;
  };
  std::vector<Entry> mInterfaces;
  std::uint64_t mMask = 1;  // bit i: interface i obtained (bit 0, nsISupports, always)

  nsISupports* Find(std::size_t aIndex) const {
    for (const Entry& entry : mInterfaces) {
      if (entry.mIndex == aIndex) {
        return entry.mPointer;
      }
    }
    return nullptr;
  }
};

struct ClassRecord {
  ClassRecord(BridgeState* aState, const nsCID& aCID, const std::string& aContract)
      : mState(aState), mCID(aCID), mContract(aContract) {}
  BridgeState* mState;
  nsCID mCID;
  std::string mContract;  // empty when the class has none
  JS::PersistentRooted<JSObject*> mObject;
  JS::PersistentRooted<JSObject*> mService;
};

class BridgeState {
 public:
  BridgeState(ZolvaneHostRuntime* aRuntime, const ZsInterface* const* aInterfaces,
              std::size_t aCount, bool aStrictBytes)
      : mRuntime(aRuntime),
        mManager(ZolvaneHost_ComponentManager(aRuntime)),
        mStrictBytes(aStrictBytes) {
    mInterfaces.push_back(&bridge::kSupportsInterface);
    for (std::size_t i = 0; i < aCount; ++i) {
      if (aInterfaces[i]->mScriptable) {
        mInterfaces.push_back(aInterfaces[i]);
      }
    }
  }

  ~BridgeState() {
    if (mRegistrar) {
      mRegistrar->Release();
    }
  }

  ZolvaneHostRuntime* mRuntime;
  nsIComponentManager* mManager;
  nsIComponentRegistrar* mRegistrar = nullptr;
  std::vector<const ZsInterface*> mInterfaces;  // index 0: nsISupports; at most 64
  JSContext* mContext = nullptr;

  // A text argument's character above U+00FF: refused (true) or passed as its low byte with
  // one warning per method and argument, those in mWarned.
  bool mStrictBytes;
  std::set<std::pair<const ZsMethod*, unsigned>> mWarned;

  // Weak: a wrapper's entry goes when the collector finds the wrapper dead.
  std::unordered_map<nsISupports*, JSObject*> mWrappers;
  std::size_t mLiveWrappers = 0;

  // Prototypes by the set of interfaces a wrapper has (bit i = mInterfaces[i]).
  std::map<std::uint64_t, std::unique_ptr<JS::PersistentRooted<JSObject*>>> mPrototypes;
  std::deque<ClassRecord> mClasses;

  // The dispatcher's argument buffers, reused from call to call (the copies into them
  // happen after every conversion that could run script, so nested calls cannot meet).
  std::array<std::string, bridge::kMaxParams> mBuffers;

  std::size_t IndexOf(const ZsInterface* aInterface) const {
    for (std::size_t i = 0; i < mInterfaces.size(); ++i) {
      if (mInterfaces[i] == aInterface) {
        return i;
      }
    }
    return mInterfaces.size();
  }
};

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_BRIDGESTATE_H
