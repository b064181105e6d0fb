// Wrappers of native objects: their class, identity (one wrapper per native object, kept in
// a weak table the collector sweeps), finalisation (which releases the native object), the
// prototypes by interface set, and QueryInterface (BridgeWrappers.h).
#include "BridgeWrappers.h"

#include <js/CallArgs.h>
#include <js/Class.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>
#include <js/String.h>
#include <js/Value.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include "BridgeCalls.h"
#include "BridgeComponents.h"
#include "BridgeErrors.h"
#include "NativeGuard.h"
#include "nsError.h"

#include <algorithm>
#include <new>

namespace zjs::bridge {

namespace {

void WrapperFinalize(JS::GCContext*, JSObject* aObject);

const JSClassOps kWrapperOps = {nullptr, nullptr,         nullptr, nullptr, nullptr,
                                nullptr, WrapperFinalize, nullptr, nullptr, nullptr};
const JSClass kWrapperClass = {"XPCWrappedNative",
                               JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                               &kWrapperOps,
                               nullptr,
                               nullptr,
                               nullptr};

void WrapperFinalize(JS::GCContext*, JSObject* aObject) {
  WrapperNative* native = JS::GetMaybePtrFromReservedSlot<WrapperNative>(aObject, 0);
  if (!native) {
    return;
  }
  BridgeState* state = native->mState;
  auto found = state->mWrappers.find(native->mIdentity);
  if (found != state->mWrappers.end() && found->second == aObject) {
    state->mWrappers.erase(found);
  }
  for (const WrapperNative::Entry& entry : native->mInterfaces) {
    if (entry.mPointer != native->mIdentity) {
      entry.mPointer->Release();
    }
  }
  native->mIdentity->Release();
  --state->mLiveWrappers;
  delete native;
}

bool QueryInterfaceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp);
bool WrapperToString(JSContext* aCx, unsigned aArgc, JS::Value* aVp);

}  // namespace

void SweepWrappers(JSTracer* aTracer, void* aData) {
  auto* state = static_cast<BridgeState*>(aData);
  for (auto it = state->mWrappers.begin(); it != state->mWrappers.end();) {
    if (JS_UpdateWeakPointerAfterGCUnbarriered(aTracer, &it->second)) {
      ++it;
    } else {
      it = state->mWrappers.erase(it);
    }
  }
}

WrapperNative* WrapperOf(const JS::Value& aValue) {
  if (!aValue.isObject() || JS::GetClass(&aValue.toObject()) != &kWrapperClass) {
    return nullptr;
  }
  return JS::GetMaybePtrFromReservedSlot<WrapperNative>(&aValue.toObject(), 0);
}

// The prototype of wrappers that have the interfaces of aMask: nsISupports' prototype
// (QueryInterface) at the root, and one object above it with the methods of every other
// interface of the set.
JSObject* PrototypeFor(JSContext* aCx, BridgeState& aState, std::uint64_t aMask) {
  auto found = aState.mPrototypes.find(aMask);
  if (found != aState.mPrototypes.end()) {
    return *found->second;
  }
  JS::RootedObject parent(aCx);
  if (aMask != 1) {
    parent = PrototypeFor(aCx, aState, 1);
    if (!parent) {
      return nullptr;
    }
  }
  // The root inherits from Object.prototype, so wrappers answer toString and the rest.
  JS::RootedObject prototype(
      aCx, aMask == 1 ? JS_NewPlainObject(aCx) : JS_NewObjectWithGivenProto(aCx, nullptr, parent));
  if (!prototype) {
    return nullptr;
  }
  if (aMask == 1) {
    if (!DefineNative(aCx, prototype, "QueryInterface", Guarded<QueryInterfaceNative>, 1, nullptr,
                      &aState) ||
        !DefineNative(aCx, prototype, "toString", Guarded<WrapperToString>, 0, nullptr, &aState,
                      0)) {
      return nullptr;
    }
  }
  for (std::size_t i = 1; i < aState.mInterfaces.size(); ++i) {
    if ((aMask & (std::uint64_t{1} << i)) == 0) {
      continue;
    }
    const ZsInterface* iface = aState.mInterfaces[i];
    for (std::size_t m = 0; m < iface->mMethodCount; ++m) {
      const ZsMethod& method = iface->mMethods[m];
      if (!DefineNative(aCx, prototype, method.mName, Guarded<Dispatch>,
                        static_cast<unsigned>(method.mParamCount), &method, &aState)) {
        return nullptr;
      }
    }
  }
  auto root = std::make_unique<JS::PersistentRooted<JSObject*>>(aCx, prototype);
  aState.mPrototypes.emplace(aMask, std::move(root));
  return prototype;
}

// Records that aNative has interface aIndex through aPointer (which carries one reference,
// given to the wrapper or released here), and moves the wrapper to the matching prototype.
bool AddInterface(JSContext* aCx, BridgeState& aState, JS::HandleObject aWrapper,
                  WrapperNative* aNative, std::size_t aIndex, nsISupports* aPointer) {
  if (aNative->Find(aIndex) || aIndex == 0) {
    aPointer->Release();
    return true;
  }
  // The wrapper changes only once nothing can fail: a wrapper that cannot take the new
  // prototype (made non-extensible by the script) stays as it was, without the interface.
  try {
    aNative->mInterfaces.reserve(aNative->mInterfaces.size() + 1);
  } catch (const std::bad_alloc&) {
    aPointer->Release();
    throw;
  }
  const std::uint64_t mask = aNative->mMask | (std::uint64_t{1} << aIndex);
  JS::RootedObject prototype(aCx, PrototypeFor(aCx, aState, mask));
  if (!prototype || !JS_SetPrototype(aCx, aWrapper, prototype)) {
    aPointer->Release();
    return false;
  }
  aNative->mInterfaces.push_back({aIndex, aPointer});
  aNative->mMask = mask;
  if (aPointer == aNative->mIdentity) {
    aPointer->Release();
  }
  return true;
}

// The one wrapper of the object aPointer (which carries one reference, handed over here),
// obtained as interface aIndex. False with an exception pending on failure; the reference
// is released then.
bool Wrap(JSContext* aCx, BridgeState& aState, nsISupports* aPointer, std::size_t aIndex,
          JS::MutableHandleValue aResult) {
  nsISupports* identity = nullptr;
  nsresult rv = aPointer->QueryInterface(nsISupports::kIID, reinterpret_cast<void**>(&identity));
  if (NS_FAILED(rv) || !identity) {
    aPointer->Release();
    return ThrowResult(aCx, NS_FAILED(rv) ? rv : NS_ERROR_UNEXPECTED, "nsISupports.QueryInterface");
  }
  auto found = aState.mWrappers.find(identity);
  if (found != aState.mWrappers.end()) {
    identity->Release();
    JS::ExposeObjectToActiveJS(found->second);
    JS::RootedObject wrapper(aCx, found->second);
    if (!AddInterface(aCx, aState, wrapper,
                      JS::GetMaybePtrFromReservedSlot<WrapperNative>(wrapper, 0), aIndex,
                      aPointer)) {
      return false;
    }
    aResult.setObject(*wrapper);
    return true;
  }

  auto* native = new (std::nothrow) WrapperNative{&aState, identity, {}, 1};
  if (!native) {
    identity->Release();
    aPointer->Release();
    JS_ReportOutOfMemory(aCx);
    return false;
  }
  std::uint64_t mask = aIndex == 0 ? 1 : (1 | (std::uint64_t{1} << aIndex));
  JS::RootedObject prototype(aCx);
  // What can run out of memory first, so that the stores below cannot fail.
  try {
    native->mInterfaces.reserve(1);
    aState.mWrappers.reserve(aState.mWrappers.size() + 1);
    prototype = PrototypeFor(aCx, aState, mask);
  } catch (const std::bad_alloc&) {
    identity->Release();
    aPointer->Release();
    delete native;
    throw;
  }
  JS::RootedObject wrapper(aCx);
  if (prototype) {
    wrapper = JS_NewObjectWithGivenProto(aCx, &kWrapperClass, prototype);
  }
  if (!wrapper) {
    identity->Release();
    aPointer->Release();
    delete native;
    return false;
  }
  // Nothing between the object's birth and this store can collect it.
  JS::SetReservedSlot(wrapper, 0, JS::PrivateValue(native));
  ++aState.mLiveWrappers;
  aState.mWrappers[identity] = wrapper;
  native->mMask = mask;
  if (aIndex != 0) {
    native->mInterfaces.push_back({aIndex, aPointer});
  }
  if (aIndex == 0 || aPointer == identity) {
    aPointer->Release();
  }
  aResult.setObject(*wrapper);
  return true;
}

// Asks the object behind aWrapper for aIid and, when the bridge has a description of that
// interface (aIface, or the one it knows by that ID), gives the wrapper its methods; the wrapper
// itself is the answer. A refusal throws the query's result, naming aWhere.
bool QueryOnto(JSContext* aCx, BridgeState& aState, JS::HandleObject aWrapper,
               WrapperNative* aNative, const nsID& aIid, const ZsInterface* aIface,
               const std::string& aWhere, JS::MutableHandleValue aResult) {
  nsISupports* pointer = nullptr;
  nsresult rv = aNative->mIdentity->QueryInterface(aIid, reinterpret_cast<void**>(&pointer));
  if (NS_FAILED(rv) || !pointer) {
    return ThrowResult(aCx, NS_FAILED(rv) ? rv : NS_NOINTERFACE, aWhere);
  }
  if (!aIface) {
    aIface = KnownInterface(aState, aIid);
  }
  if (!aIface) {
    // An interface the bridge has no description of: the object has it, but no methods
    // can be offered for it.
    pointer->Release();
  } else if (!AddInterface(aCx, aState, aWrapper, aNative, aState.IndexOf(aIface), pointer)) {
    return false;
  }
  aResult.setObject(*aWrapper);
  return true;
}

namespace {

bool QueryInterfaceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  BridgeState& state = *CalleeState(args);
  WrapperNative* native = WrapperOf(args.thisv());
  if (!native) {
    return ThrowTypeError(aCx, "nsISupports.QueryInterface: 'this' is not a wrapped native object");
  }
  if (args.length() < 1) {
    return ThrowNotEnoughArgs(aCx, "nsISupports.QueryInterface", 1, 0);
  }
  nsID iid;
  const ZsInterface* iface = nullptr;
  if (!ToInterfaceId(aCx, args[0], "nsISupports.QueryInterface", &iid, &iface, false)) {
    return false;
  }
  JS::RootedObject wrapper(aCx, &args.thisv().toObject());
  return QueryOnto(aCx, state, wrapper, native, iid, iface, "nsISupports.QueryInterface",
                   args.rval());
}

// The host bridge's form: the one interface asked for besides nsISupports, or all of them in
// the order they were obtained, in parentheses; a prototype says what it is.
bool WrapperToString(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  const BridgeState& state = *CalleeState(args);
  std::string text;
  if (const WrapperNative* native = WrapperOf(args.thisv())) {
    std::string names;
    if (native->mInterfaces.size() == 1) {
      names = state.mInterfaces[native->mInterfaces[0].mIndex]->mName;
    } else {
      names = kSupportsInterface.mName;
      for (const WrapperNative::Entry& entry : native->mInterfaces) {
        names = names + ", " + state.mInterfaces[entry.mIndex]->mName;
      }
      if (!native->mInterfaces.empty()) {
        names = "(" + names + ")";
      }
    }
    text = "[xpconnect wrapped " + names + "]";
  } else {
    const JSObject* self = args.thisv().isObject() ? &args.thisv().toObject() : nullptr;
    const bool isPrototype =
        self && std::any_of(state.mPrototypes.begin(), state.mPrototypes.end(),
                            [&](const auto& aEntry) { return aEntry.second->get() == self; });
    if (!isPrototype) {
      return ThrowTypeError(aCx, "toString: 'this' is not a wrapped native object");
    }
    text = "[xpconnect wrapped native prototype]";
  }
  JSString* string = JS_NewStringCopyN(aCx, text.data(), text.size());
  if (!string) {
    return false;
  }
  args.rval().setString(string);
  return true;
}

}  // namespace

}  // namespace zjs::bridge
