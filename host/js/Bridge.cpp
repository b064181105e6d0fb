// The script bridge; its conventions are stated in Bridge.h.
//
// Where the JS side keeps what C++ needs: every native function of the bridge is made with
// two "native reserved" slots, slot 0 for its own record (a method description, a class
// record) and slot 1 for the bridge's state; wrappers keep their native record in reserved
// slot 0; interface ID objects keep their description in reserved slot 0. C++ holds JS
// objects only in PersistentRooted fields (dropped by DropRoots) and in the weak table of
// wrappers, which a weak-pointer callback keeps up to date across collections.
#include "Bridge.h"

#include <js/Array.h>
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
#include <js/Symbol.h>
#include <js/Value.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "nsError.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsID.h"
#include "nsISupports.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

namespace zjs {

namespace {

// The most parameters a method may have; the dispatcher keeps their buffers in fixed arrays.
constexpr std::size_t kMaxParams = 8;

constexpr unsigned kReadOnly = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;

// ---- Errors --------------------------------------------------------------------------

// Our own error numbers, so that a TypeError is a TypeError (the exnType picks the
// constructor) without depending on the engine's internal message numbering.
enum ShellErrorNumber : unsigned { kTypeErrorNumber = 0, kErrorNumber = 1, kErrorNumberCount };
const JSErrorFormatString kShellErrors[kErrorNumberCount] = {
    {"ZOLVANE_TYPE_ERROR", "{0}", 1, JSEXN_TYPEERR},
    {"ZOLVANE_ERROR", "{0}", 1, JSEXN_ERR},
};

const JSErrorFormatString* ShellError(void*, unsigned aNumber) {
  return aNumber < kErrorNumberCount ? &kShellErrors[aNumber] : nullptr;
}

bool ThrowTypeError(JSContext* aCx, const std::string& aMessage) {
  JS_ReportErrorNumberUTF8(aCx, ShellError, nullptr, kTypeErrorNumber, aMessage.c_str());
  return false;
}

std::string Hex32(nsresult aResult) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", aResult);
  return text;
}

std::string ResultName(nsresult aResult) {
  const char* name = ZolvaneHost_ResultName(aResult);
  return name ? name : Hex32(aResult);
}

// Throws an Error for a failure result, with `result` (the number) and `name` (the code's
// name); aWhere names the interface and method ("IZolvaneTools.decrypt"). aDetail, when
// not empty, is the host runtime's own explanation.
bool ThrowResult(JSContext* aCx, nsresult aResult, const std::string& aWhere,
                 const std::string& aDetail = std::string()) {
  std::string message = "Component returned failure code: " + Hex32(aResult) + " (" +
                        ResultName(aResult) + ") [" + aWhere + "]";
  if (!aDetail.empty()) {
    message += ": " + aDetail;
  }
  JS_ReportErrorNumberUTF8(aCx, ShellError, nullptr, kErrorNumber, message.c_str());
  JS::RootedValue error(aCx);
  if (!JS_GetPendingException(aCx, &error) || !error.isObject()) {
    return false;
  }
  JS_ClearPendingException(aCx);
  JS::RootedObject object(aCx, &error.toObject());
  JS::RootedString name(aCx, JS_NewStringCopyZ(aCx, ResultName(aResult).c_str()));
  if (!name || !JS_DefineProperty(aCx, object, "result", static_cast<double>(aResult), 0) ||
      !JS_DefineProperty(aCx, object, "name", name, 0)) {
    return false;
  }
  JS_SetPendingException(aCx, error);
  return false;
}

// ---- IDs -----------------------------------------------------------------------------

std::string IdText(const nsID& aId) {
  char text[kZolvaneHostIDTextLength];
  ZolvaneHost_FormatID(aId, text);
  return text;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", braces optional, either case.
bool ParseId(const std::string& aText, nsID* aId) {
  std::string text = aText;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) {
    return false;
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-')) {
      return false;
    }
    if (!dash) {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
        return false;
      }
      digits += text[i];
    }
  }
  auto field = [&digits](std::size_t aOffset, std::size_t aLength) {
    return std::stoul(digits.substr(aOffset, aLength), nullptr, 16);
  };
  aId->m0 = static_cast<PRUint32>(field(0, 8));
  aId->m1 = static_cast<PRUint16>(field(8, 4));
  aId->m2 = static_cast<PRUint16>(field(12, 4));
  for (std::size_t i = 0; i < 8; ++i) {
    aId->m3[i] = static_cast<PRUint8>(field(16 + 2 * i, 2));
  }
  return true;
}

// nsISupports as the bridge sees it: no methods of its own beyond QueryInterface, which
// the bridge provides itself.
const ZsInterface kSupportsInterface = {
    "nsISupports", NS_ISUPPORTS_IID, "{00000000-0000-0000-c000-000000000046}", true, 0, nullptr};

}  // namespace

// ---- State ---------------------------------------------------------------------------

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
              std::size_t aCount)
      : mRuntime(aRuntime), mManager(ZolvaneHost_ComponentManager(aRuntime)) {
    mInterfaces.push_back(&kSupportsInterface);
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

  // Weak: a wrapper's entry goes when the collector finds the wrapper dead.
  std::unordered_map<nsISupports*, JSObject*> mWrappers;
  std::size_t mLiveWrappers = 0;

  // Prototypes by the set of interfaces a wrapper has (bit i = mInterfaces[i]).
  std::map<std::uint64_t, std::unique_ptr<JS::PersistentRooted<JSObject*>>> mPrototypes;
  std::deque<ClassRecord> mClasses;

  // The dispatcher's argument buffers, reused from call to call (the copies into them
  // happen after every conversion that could run script, so nested calls cannot meet).
  std::array<std::string, kMaxParams> mBuffers;

  std::size_t IndexOf(const ZsInterface* aInterface) const {
    for (std::size_t i = 0; i < mInterfaces.size(); ++i) {
      if (mInterfaces[i] == aInterface) {
        return i;
      }
    }
    return mInterfaces.size();
  }
};

namespace {

// ---- Classes of the bridge's objects -------------------------------------------------

void WrapperFinalize(JS::GCContext*, JSObject* aObject);

const JSClassOps kWrapperOps = {nullptr, nullptr,         nullptr, nullptr, nullptr,
                                nullptr, WrapperFinalize, nullptr, nullptr, nullptr};
const JSClass kWrapperClass = {"XPCWrappedNative",
                               JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                               &kWrapperOps,
                               nullptr,
                               nullptr,
                               nullptr};

// Interface IDs (slot 0: the ZsInterface) and plain IDs (slot 0: an owned nsID).
const JSClass kInterfaceIdClass = {
    "nsJSIID", JSCLASS_HAS_RESERVED_SLOTS(1), nullptr, nullptr, nullptr, nullptr};

void IdFinalize(JS::GCContext*, JSObject* aObject) {
  delete JS::GetMaybePtrFromReservedSlot<nsID>(aObject, 0);
}
const JSClassOps kIdOps = {nullptr, nullptr,    nullptr, nullptr, nullptr,
                           nullptr, IdFinalize, nullptr, nullptr, nullptr};
const JSClass kIdClass = {"nsJSID", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                          &kIdOps,  nullptr,
                          nullptr,  nullptr};

bool ClassesResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId, bool* aResolved);
bool ClassesByIdResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId,
                        bool* aResolved);
const JSClassOps kClassesOps = {nullptr, nullptr, nullptr, nullptr, ClassesResolve,
                                nullptr, nullptr, nullptr, nullptr, nullptr};
const JSClassOps kClassesByIdOps = {nullptr, nullptr, nullptr, nullptr, ClassesByIdResolve,
                                    nullptr, nullptr, nullptr, nullptr, nullptr};
// Slot 0 of both lists: the bridge's state.
const JSClass kClassesClass = {"nsXPCComponents_Classes",
                               JSCLASS_HAS_RESERVED_SLOTS(1),
                               &kClassesOps,
                               nullptr,
                               nullptr,
                               nullptr};
const JSClass kClassesByIdClass = {"nsXPCComponents_ClassesByID",
                                   JSCLASS_HAS_RESERVED_SLOTS(1),
                                   &kClassesByIdOps,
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

// A native function of the bridge, with its record in slot 0 and the state in slot 1.
JSFunction* DefineNative(JSContext* aCx, JS::HandleObject aOn, const char* aName, JSNative aCall,
                         unsigned aArgs, const void* aRecord, BridgeState* aState) {
  JSFunction* function =
      js::DefineFunctionWithReserved(aCx, aOn, aName, aCall, aArgs, JSPROP_ENUMERATE);
  if (function) {
    JSObject* object = JS_GetFunctionObject(function);
    js::SetFunctionNativeReserved(object, 0, JS::PrivateValue(const_cast<void*>(aRecord)));
    js::SetFunctionNativeReserved(object, 1, JS::PrivateValue(aState));
  }
  return function;
}

template <typename T>
T* CalleeRecord(const JS::CallArgs& aArgs) {
  return static_cast<T*>(js::GetFunctionNativeReserved(&aArgs.callee(), 0).toPrivate());
}

BridgeState* CalleeState(const JS::CallArgs& aArgs) {
  return static_cast<BridgeState*>(js::GetFunctionNativeReserved(&aArgs.callee(), 1).toPrivate());
}

WrapperNative* WrapperOf(const JS::Value& aValue) {
  if (!aValue.isObject() || JS::GetClass(&aValue.toObject()) != &kWrapperClass) {
    return nullptr;
  }
  return JS::GetMaybePtrFromReservedSlot<WrapperNative>(&aValue.toObject(), 0);
}

// The IID an argument names: an interface ID object (aInterface set to its description)
// or a Components.ID object (aInterface null). Undefined (or a missing argument) means
// nsISupports. False with a TypeError pending for anything else.
bool ToInterfaceId(JSContext* aCx, JS::HandleValue aValue, const char* aWhere, nsID* aId,
                   const ZsInterface** aInterface) {
  if (aValue.isUndefined()) {
    *aId = kSupportsInterface.mIID;
    *aInterface = &kSupportsInterface;
    return true;
  }
  if (aValue.isObject()) {
    JSObject* object = &aValue.toObject();
    if (JS::GetClass(object) == &kInterfaceIdClass) {
      *aInterface = JS::GetMaybePtrFromReservedSlot<const ZsInterface>(object, 0);
      *aId = (*aInterface)->mIID;
      return true;
    }
    if (JS::GetClass(object) == &kIdClass) {
      *aId = *JS::GetMaybePtrFromReservedSlot<nsID>(object, 0);
      *aInterface = nullptr;
      return true;
    }
  }
  return ThrowTypeError(aCx, std::string(aWhere) +
                                 ": the argument is not an interface ID (Components.interfaces.X "
                                 "or Components.ID(...))");
}

// The description of a known interface by IID, or null.
const ZsInterface* KnownInterface(const BridgeState& aState, const nsID& aId) {
  for (const ZsInterface* known : aState.mInterfaces) {
    if (known->mIID.Equals(aId)) {
      return known;
    }
  }
  return nullptr;
}

bool Dispatch(JSContext* aCx, unsigned aArgc, JS::Value* aVp);
bool QueryInterfaceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp);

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
    if (!DefineNative(aCx, prototype, "QueryInterface", QueryInterfaceNative, 1, nullptr,
                      &aState)) {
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
      if (!DefineNative(aCx, prototype, method.mName, Dispatch,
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
  if (aPointer == aNative->mIdentity) {
    aPointer->Release();
  }
  aNative->mInterfaces.push_back({aIndex, aPointer});
  aNative->mMask |= std::uint64_t{1} << aIndex;
  JS::RootedObject prototype(aCx, PrototypeFor(aCx, aState, aNative->mMask));
  return prototype && JS_SetPrototype(aCx, aWrapper, prototype);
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
  JS::RootedObject prototype(aCx, PrototypeFor(aCx, aState, mask));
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

// ---- Methods: the one dispatcher -------------------------------------------------------

std::string MethodName(const ZsMethod& aMethod) {
  return std::string(aMethod.mInterface->mName) + "." + aMethod.mName;
}

std::string ArgumentName(const ZsMethod& aMethod, std::size_t aIndex) {
  return MethodName(aMethod) + ": argument " + std::to_string(aIndex + 1) + " (" +
         aMethod.mParams[aIndex].mName + ")";
}

// The dispatcher's per-call storage for string arguments and an ACString result.
struct CallStrings {
  std::array<nsCStringContainer, kMaxParams> mIn;
  std::size_t mInCount = 0;  // mIn[0 .. mInCount) are initialised
  nsCStringContainer mOut;
  bool mOutLive = false;

  CallStrings() = default;
  CallStrings(const CallStrings&) = delete;
  CallStrings& operator=(const CallStrings&) = delete;
  ~CallStrings() {
    for (std::size_t i = 0; i < mInCount; ++i) {
      NS_CStringContainerFinish(mIn[i]);
    }
    if (mOutLive) {
      NS_CStringContainerFinish(mOut);
    }
  }
};

// Why an argument could not be converted; reported once no raw characters are held.
struct BadArgument {
  enum Kind { kNone, kWideUnit, kNul, kTooLong, kHost } mKind = kNone;
  unsigned mArg = 0;
  std::size_t mIndex = 0;
  char16_t mUnit = 0;
  nsresult mResult = NS_OK;
};

bool ReportBadArgument(JSContext* aCx, const ZsMethod& aMethod, const BadArgument& aBad) {
  switch (aBad.mKind) {
    case BadArgument::kWideUnit: {
      char unit[8];
      std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(aBad.mUnit));
      return ThrowTypeError(aCx, ArgumentName(aMethod, aBad.mArg) + ": the character U+" + unit +
                                     " at index " + std::to_string(aBad.mIndex) +
                                     " is not a byte (above 0xFF)");
    }
    case BadArgument::kNul:
      return ThrowTypeError(aCx, ArgumentName(aMethod, aBad.mArg) + ": a NUL at index " +
                                     std::to_string(aBad.mIndex) + " cannot be passed in a string");
    case BadArgument::kTooLong:
      return ThrowTypeError(aCx, ArgumentName(aMethod, aBad.mArg) + ": too long");
    case BadArgument::kHost:
      return ThrowResult(aCx, aBad.mResult, MethodName(aMethod));
    case BadArgument::kNone:
      break;
  }
  return true;
}

// Converts the (linear) string arguments and calls the stub, holding raw characters of
// the engine's strings: nothing in here may collect. Latin-1 characters of an ACString
// argument are handed over in place; 16-bit ones, and every `string` argument (which
// must end in a NUL), are copied to the state's buffers first.
nsresult ConvertAndCall(const ZsMethod& aMethod, BridgeState& aState, nsISupports* aSelf,
                        const JS::CallArgs& aArgs, unsigned aCount, CallStrings& aStrings,
                        ZsResult& aOut, BadArgument* aBad) {
  JS::AutoCheckCannotGC noGC;
  ZsArg in[kMaxParams];
  for (unsigned i = 0; i < aCount; ++i) {
    const ZsKind kind = aMethod.mParams[i].mKind;
    if (kind == ZsKind::kBoolean) {
      in[i].mBoolean = JS::ToBoolean(aArgs[i]) ? PR_TRUE : PR_FALSE;
      continue;
    }
    const char* bytes = "";
    std::size_t length = 0;
    const bool isNull = aArgs[i].isNull();
    std::string& buffer = aState.mBuffers[i];
    if (!aArgs[i].isNullOrUndefined()) {
      JSLinearString* linear = JS_ASSERT_STRING_IS_LINEAR(aArgs[i].toString());
      length = JS::GetLinearStringLength(linear);
      if (JS::LinearStringHasLatin1Chars(linear)) {
        bytes = reinterpret_cast<const char*>(JS::GetLatin1LinearStringChars(noGC, linear));
        if (kind == ZsKind::kString) {
          buffer.assign(bytes, length);
          bytes = buffer.c_str();
        }
      } else {
        const char16_t* units = JS::GetTwoByteLinearStringChars(noGC, linear);
        buffer.resize(length);
        for (std::size_t k = 0; k < length; ++k) {
          if (units[k] > 0xFF) {
            *aBad = {BadArgument::kWideUnit, i, k, units[k], NS_OK};
            return NS_OK;
          }
          buffer[k] = static_cast<char>(units[k]);
        }
        bytes = buffer.c_str();
      }
    }
    if (kind == ZsKind::kString) {
      const void* nul = length ? std::memchr(bytes, '\0', length) : nullptr;
      if (nul) {
        *aBad = {BadArgument::kNul, i,
                 static_cast<std::size_t>(static_cast<const char*>(nul) - bytes), 0, NS_OK};
        return NS_OK;
      }
      in[i].mString = isNull ? nullptr : bytes;
      continue;
    }
    if (length >= PR_UINT32_MAX) {
      *aBad = {BadArgument::kTooLong, i, 0, 0, NS_OK};
      return NS_OK;
    }
    nsCStringContainer& container = aStrings.mIn[aStrings.mInCount];
    nsresult rv = NS_CStringContainerInit2(
        container, bytes, static_cast<PRUint32>(length),
        NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
    ++aStrings.mInCount;  // Init2 leaves a valid string even when it fails
    if (NS_FAILED(rv)) {
      *aBad = {BadArgument::kHost, i, 0, 0, rv};
      return NS_OK;
    }
    in[i].mACString = &container;
  }
  return aMethod.mStub(aSelf, in, &aOut);
}

bool Dispatch(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  const ZsMethod& method = *CalleeRecord<const ZsMethod>(args);
  BridgeState& state = *CalleeState(args);

  WrapperNative* native = WrapperOf(args.thisv());
  nsISupports* self = native ? native->Find(state.IndexOf(method.mInterface)) : nullptr;
  if (!self) {
    return ThrowTypeError(aCx, MethodName(method) + ": 'this' is not an object with the " +
                                   method.mInterface->mName + " interface");
  }
  if (method.mParamCount > kMaxParams) {
    return ThrowTypeError(aCx, MethodName(method) + ": too many parameters for the bridge");
  }
  const unsigned count = static_cast<unsigned>(method.mParamCount);
  if (args.length() < count) {
    return ThrowTypeError(aCx, MethodName(method) + ": " + std::to_string(count) +
                                   (count == 1 ? " argument" : " arguments") +
                                   " required, but only " + std::to_string(args.length()) +
                                   " passed");
  }

  // First everything that may run script (toString of an object) or collect (flattening
  // a rope), so that the characters read afterwards stay put and a nested call through
  // the bridge is over before the shared buffers are filled.
  for (unsigned i = 0; i < count; ++i) {
    const ZsKind kind = method.mParams[i].mKind;
    if (kind != ZsKind::kString && kind != ZsKind::kACString) {
      continue;
    }
    if (args[i].isNullOrUndefined()) {
      continue;
    }
    JSString* text = args[i].isString() ? args[i].toString() : JS::ToString(aCx, args[i]);
    JSLinearString* linear = text ? JS_EnsureLinearString(aCx, text) : nullptr;
    if (!linear) {
      return false;
    }
    args[i].setString(JS_FORGET_STRING_LINEARNESS(linear));
  }

  CallStrings strings;
  ZsResult out{PR_FALSE, nullptr, nullptr};
  if (method.mResult == ZsKind::kACString) {
    nsresult rv = NS_CStringContainerInit(strings.mOut);
    strings.mOutLive = true;
    if (NS_FAILED(rv)) {
      return ThrowResult(aCx, rv, MethodName(method));
    }
    out.mACString = &strings.mOut;
  }
  BadArgument bad;
  const nsresult rv = ConvertAndCall(method, state, self, args, count, strings, out, &bad);
  if (bad.mKind != BadArgument::kNone) {
    return ReportBadArgument(aCx, method, bad);
  }
  if (NS_FAILED(rv)) {
    if (out.mString) {
      NS_Free(out.mString);
    }
    return ThrowResult(aCx, rv, MethodName(method));
  }

  switch (method.mResult) {
    case ZsKind::kVoid:
      args.rval().setUndefined();
      return true;
    case ZsKind::kBoolean:
      args.rval().setBoolean(out.mBoolean != PR_FALSE);
      return true;
    case ZsKind::kString: {
      if (!out.mString) {
        args.rval().setNull();
        return true;
      }
      JSString* text = JS_NewStringCopyN(aCx, out.mString, std::strlen(out.mString));
      NS_Free(out.mString);
      if (!text) {
        return false;
      }
      args.rval().setString(text);
      return true;
    }
    case ZsKind::kACString: {
      const char* data = nullptr;
      const PRUint32 length = NS_CStringGetData(strings.mOut, &data, nullptr);
      JSString* text = JS_NewStringCopyN(aCx, length ? data : "", length);
      if (!text) {
        return false;
      }
      args.rval().setString(text);
      return true;
    }
  }
  return ThrowTypeError(aCx, MethodName(method) + ": unknown result kind");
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

bool QueryInterfaceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  BridgeState& state = *CalleeState(args);
  WrapperNative* native = WrapperOf(args.thisv());
  if (!native) {
    return ThrowTypeError(aCx, "nsISupports.QueryInterface: 'this' is not a wrapped native object");
  }
  if (!args.requireAtLeast(aCx, "nsISupports.QueryInterface", 1)) {
    return false;
  }
  nsID iid;
  const ZsInterface* iface = nullptr;
  if (!ToInterfaceId(aCx, args[0], "nsISupports.QueryInterface", &iid, &iface)) {
    return false;
  }
  JS::RootedObject wrapper(aCx, &args.thisv().toObject());
  return QueryOnto(aCx, state, wrapper, native, iid, iface, "nsISupports.QueryInterface",
                   args.rval());
}

// ---- Interface IDs ---------------------------------------------------------------------

const nsID* IdOfObject(JSObject* aObject) {
  if (JS::GetClass(aObject) == &kInterfaceIdClass) {
    return &JS::GetMaybePtrFromReservedSlot<const ZsInterface>(aObject, 0)->mIID;
  }
  if (JS::GetClass(aObject) == &kIdClass) {
    return JS::GetMaybePtrFromReservedSlot<nsID>(aObject, 0);
  }
  return nullptr;
}

bool IdEquals(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  const nsID* self = args.thisv().isObject() ? IdOfObject(&args.thisv().toObject()) : nullptr;
  if (!self) {
    return ThrowTypeError(aCx, "equals: 'this' is not an ID");
  }
  const nsID* other = args.get(0).isObject() ? IdOfObject(&args.get(0).toObject()) : nullptr;
  args.rval().setBoolean(other && self->Equals(*other));
  return true;
}

bool InterfaceToString(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  if (!args.thisv().isObject()) {
    return ThrowTypeError(aCx, "toString: 'this' is not an ID");
  }
  JSObject* self = &args.thisv().toObject();
  std::string text;
  if (JS::GetClass(self) == &kInterfaceIdClass) {
    text = JS::GetMaybePtrFromReservedSlot<const ZsInterface>(self, 0)->mName;
  } else if (const nsID* id = IdOfObject(self)) {
    text = IdText(*id);
  } else {
    return ThrowTypeError(aCx, "toString: 'this' is not an ID");
  }
  JSString* string = JS_NewStringCopyZ(aCx, text.c_str());
  if (!string) {
    return false;
  }
  args.rval().setString(string);
  return true;
}

// `value instanceof Ci.X`: asks the wrapped object for X, as QueryInterface would, and
// on success the wrapper has X's methods from then on.
bool InterfaceHasInstance(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  if (!args.thisv().isObject() || JS::GetClass(&args.thisv().toObject()) != &kInterfaceIdClass) {
    return ThrowTypeError(aCx, "instanceof: not an interface ID");
  }
  const ZsInterface* iface =
      JS::GetMaybePtrFromReservedSlot<const ZsInterface>(&args.thisv().toObject(), 0);
  WrapperNative* native = WrapperOf(args.get(0));
  if (!native) {
    args.rval().setBoolean(false);
    return true;
  }
  BridgeState& state = *native->mState;
  const std::size_t index = state.IndexOf(iface);
  if (index == 0 || native->Find(index)) {
    args.rval().setBoolean(true);
    return true;
  }
  nsISupports* pointer = nullptr;
  nsresult rv = native->mIdentity->QueryInterface(iface->mIID, reinterpret_cast<void**>(&pointer));
  if (NS_FAILED(rv) || !pointer) {
    args.rval().setBoolean(false);
    return true;
  }
  JS::RootedObject wrapper(aCx, &args.get(0).toObject());
  if (!AddInterface(aCx, state, wrapper, native, index, pointer)) {
    return false;
  }
  args.rval().setBoolean(true);
  return true;
}

bool DefineString(JSContext* aCx, JS::HandleObject aOn, const char* aName,
                  const std::string& aValue) {
  JS::RootedString text(aCx, JS_NewStringCopyN(aCx, aValue.data(), aValue.size()));
  return text && JS_DefineProperty(aCx, aOn, aName, text, kReadOnly);
}

const JSFunctionSpec kIdMethods[] = {
    JS_FN("equals", IdEquals, 1, 0),
    JS_FN("toString", InterfaceToString, 0, 0),
    JS_FS_END,
};

const JSFunctionSpec kInterfaceMethods[] = {
    JS_FN("equals", IdEquals, 1, 0),
    JS_FN("toString", InterfaceToString, 0, 0),
    JS_SYM_FN(hasInstance, InterfaceHasInstance, 1, 0),
    JS_FS_END,
};

JSObject* NewInterfaceId(JSContext* aCx, const ZsInterface* aInterface) {
  JS::RootedObject object(aCx, JS_NewObject(aCx, &kInterfaceIdClass));
  if (!object) {
    return nullptr;
  }
  JS::SetReservedSlot(object, 0, JS::PrivateValue(const_cast<ZsInterface*>(aInterface)));
  if (!DefineString(aCx, object, "name", aInterface->mName) ||
      !DefineString(aCx, object, "number", aInterface->mNumber) ||
      !JS_DefineFunctions(aCx, object, kInterfaceMethods)) {
    return nullptr;
  }
  return object;
}

bool ComponentsId(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  if (!args.requireAtLeast(aCx, "Components.ID", 1)) {
    return false;
  }
  JS::RootedString text(aCx, JS::ToString(aCx, args[0]));
  if (!text) {
    return false;
  }
  JS::UniqueChars utf8 = JS_EncodeStringToUTF8(aCx, text);
  if (!utf8) {
    return false;
  }
  nsID id;
  if (!ParseId(utf8.get(), &id)) {
    return ThrowTypeError(aCx,
                          std::string("Components.ID: '") + utf8.get() +
                              "' is not an ID of the form {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
  }
  JS::RootedObject object(aCx, JS_NewObject(aCx, &kIdClass));
  if (!object) {
    return false;
  }
  auto* stored = new (std::nothrow) nsID(id);
  if (!stored) {
    JS_ReportOutOfMemory(aCx);
    return false;
  }
  JS::SetReservedSlot(object, 0, JS::PrivateValue(stored));
  if (!DefineString(aCx, object, "number", IdText(id)) ||
      !JS_DefineFunctions(aCx, object, kIdMethods)) {
    return false;
  }
  args.rval().setObject(*object);
  return true;
}

// ---- Classes ---------------------------------------------------------------------------

std::string ClassWhere(const ClassRecord& aRecord, const char* aMethod) {
  return (aRecord.mContract.empty() ? "Components.classesByID[\"" + IdText(aRecord.mCID) + "\"]"
                                    : "Components.classes[\"" + aRecord.mContract + "\"]") +
         "." + aMethod;
}

// createInstance([iid]) and getService([iid]) (slot 0: the ClassRecord).
bool CreateOrGet(JSContext* aCx, const JS::CallArgs& aArgs, bool aService) {
  ClassRecord& record = *CalleeRecord<ClassRecord>(aArgs);
  BridgeState& state = *record.mState;
  const char* method = aService ? "getService" : "createInstance";
  nsID iid;
  const ZsInterface* iface = nullptr;
  if (!ToInterfaceId(aCx, aArgs.get(0), ClassWhere(record, method).c_str(), &iid, &iface)) {
    return false;
  }
  if (aService && record.mService) {
    // The one service object: answer its wrapper, asked for the interface like any object.
    JS::RootedObject wrapper(aCx, record.mService);
    WrapperNative* native = JS::GetMaybePtrFromReservedSlot<WrapperNative>(wrapper, 0);
    return QueryOnto(aCx, state, wrapper, native, iid, iface, ClassWhere(record, method),
                     aArgs.rval());
  }
  nsISupports* pointer = nullptr;
  nsresult rv =
      state.mManager->CreateInstance(record.mCID, nullptr, iid, reinterpret_cast<void**>(&pointer));
  if (NS_FAILED(rv) || !pointer) {
    return ThrowResult(aCx, NS_FAILED(rv) ? rv : NS_ERROR_UNEXPECTED, ClassWhere(record, method),
                       NS_FAILED(rv) ? ZolvaneHost_LastError(state.mRuntime) : "");
  }
  if (!iface) {
    iface = KnownInterface(state, iid);
  }
  const std::size_t index = iface ? state.IndexOf(iface) : 0;
  if (!Wrap(aCx, state, pointer, index, aArgs.rval())) {
    return false;
  }
  if (aService) {
    record.mService.init(aCx, &aArgs.rval().toObject());
  }
  return true;
}

bool CreateInstanceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  return CreateOrGet(aCx, JS::CallArgsFromVp(aArgc, aVp), false);
}

bool GetServiceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  return CreateOrGet(aCx, JS::CallArgsFromVp(aArgc, aVp), true);
}

// The class object of aCID (made once; the same object from both lists).
JSObject* ClassObject(JSContext* aCx, BridgeState& aState, const nsCID& aCID,
                      const std::string& aContract) {
  for (ClassRecord& record : aState.mClasses) {
    if (record.mCID.Equals(aCID) && record.mObject) {
      return record.mObject;
    }
  }
  aState.mClasses.emplace_back(&aState, aCID, aContract);
  ClassRecord& record = aState.mClasses.back();
  JS::RootedObject object(aCx, JS_NewPlainObject(aCx));
  if (!object || !DefineString(aCx, object, "name", aContract) ||
      !DefineString(aCx, object, "number", IdText(aCID)) ||
      !DefineNative(aCx, object, "createInstance", CreateInstanceNative, 1, &record, &aState) ||
      !DefineNative(aCx, object, "getService", GetServiceNative, 1, &record, &aState)) {
    aState.mClasses.pop_back();
    return nullptr;
  }
  record.mObject.init(aCx, object);
  return object;
}

BridgeState* ListState(JSObject* aList) {
  return static_cast<BridgeState*>(JS::GetReservedSlot(aList, 0).toPrivate());
}

bool IdString(JSContext* aCx, JS::HandleId aId, std::string* aText) {
  if (!aId.isString()) {
    return false;
  }
  JS::UniqueChars utf8 = JS_EncodeStringToUTF8(aCx, JS::RootedString(aCx, aId.toString()));
  if (!utf8) {
    return false;
  }
  *aText = utf8.get();
  return true;
}

bool ClassesResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId, bool* aResolved) {
  *aResolved = false;
  std::string contract;
  if (!IdString(aCx, aId, &contract)) {
    return !JS_IsExceptionPending(aCx);
  }
  BridgeState& state = *ListState(aObject);
  PRBool registered = PR_FALSE;
  if (contract.find('\0') != std::string::npos ||
      NS_FAILED(state.mRegistrar->IsContractIDRegistered(contract.c_str(), &registered)) ||
      !registered) {
    return true;
  }
  nsCID* cid = nullptr;
  if (NS_FAILED(state.mRegistrar->ContractIDToCID(contract.c_str(), &cid)) || !cid) {
    return true;
  }
  const nsCID copy = *cid;
  NS_Free(cid);
  JS::RootedObject object(aCx, ClassObject(aCx, state, copy, contract));
  if (!object || !JS_DefinePropertyById(aCx, aObject, aId, object, kReadOnly)) {
    return false;
  }
  *aResolved = true;
  return true;
}

bool ClassesByIdResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId,
                        bool* aResolved) {
  *aResolved = false;
  std::string text;
  if (!IdString(aCx, aId, &text)) {
    return !JS_IsExceptionPending(aCx);
  }
  nsCID cid;
  BridgeState& state = *ListState(aObject);
  PRBool registered = PR_FALSE;
  if (!ParseId(text, &cid) || NS_FAILED(state.mRegistrar->IsCIDRegistered(cid, &registered)) ||
      !registered) {
    return true;
  }
  std::string contract;
  char* name = nullptr;
  if (NS_SUCCEEDED(state.mRegistrar->CIDToContractID(cid, &name)) && name) {
    contract = name;
    NS_Free(name);
  }
  JS::RootedObject object(aCx, ClassObject(aCx, state, cid, contract));
  if (!object || !JS_DefinePropertyById(aCx, aObject, aId, object, kReadOnly)) {
    return false;
  }
  *aResolved = true;
  return true;
}

// ---- Results ---------------------------------------------------------------------------

// The codes of the platform's result table (nsError.h, plus the runtime's file code),
// named by the runtime's own table; aliases are listed with their own names.
struct ResultAlias {
  const char* mName;
  nsresult mCode;
};
constexpr nsresult kResultCodes[] = {
    NS_OK,
    NS_ERROR_BASE,
    NS_ERROR_NOT_INITIALIZED,
    NS_ERROR_ALREADY_INITIALIZED,
    NS_ERROR_NOT_IMPLEMENTED,
    NS_NOINTERFACE,
    NS_ERROR_INVALID_POINTER,
    NS_ERROR_ABORT,
    NS_ERROR_FAILURE,
    NS_ERROR_UNEXPECTED,
    NS_ERROR_OUT_OF_MEMORY,
    NS_ERROR_INVALID_ARG,
    NS_ERROR_NO_AGGREGATION,
    NS_ERROR_NOT_AVAILABLE,
    NS_ERROR_FACTORY_NOT_REGISTERED,
    NS_ERROR_FACTORY_REGISTER_AGAIN,
    NS_ERROR_FACTORY_NOT_LOADED,
    NS_ERROR_FACTORY_EXISTS,
    NS_ERROR_FACTORY_NO_SIGNATURE_SUPPORT,
    NS_ERROR_FILE_NOT_FOUND,
};
constexpr ResultAlias kResultAliases[] = {
    {"NS_ERROR_NO_INTERFACE", NS_ERROR_NO_INTERFACE},
    {"NS_ERROR_NULL_POINTER", NS_ERROR_NULL_POINTER},
    {"NS_ERROR_ILLEGAL_VALUE", NS_ERROR_ILLEGAL_VALUE},
};

JSObject* NewResults(JSContext* aCx) {
  JS::RootedObject results(aCx, JS_NewPlainObject(aCx));
  if (!results) {
    return nullptr;
  }
  for (nsresult code : kResultCodes) {
    const char* name = ZolvaneHost_ResultName(code);
    if (name && !JS_DefineProperty(aCx, results, name, static_cast<double>(code), kReadOnly)) {
      return nullptr;
    }
  }
  for (const ResultAlias& alias : kResultAliases) {
    if (!JS_DefineProperty(aCx, results, alias.mName, static_cast<double>(alias.mCode),
                           kReadOnly)) {
      return nullptr;
    }
  }
  return results;
}

}  // namespace

// ---- Bridge ----------------------------------------------------------------------------

Bridge::Bridge(ZolvaneHostRuntime* aRuntime, const ZsInterface* const* aInterfaces,
               std::size_t aInterfaceCount)
    : mState(std::make_unique<BridgeState>(aRuntime, aInterfaces, aInterfaceCount)) {}

Bridge::~Bridge() = default;

bool Bridge::Install(JSContext* aCx, JS::HandleObject aGlobal) {
  BridgeState& state = *mState;
  if (state.mInterfaces.size() > 64) {
    JS_ReportErrorASCII(aCx, "the bridge knows at most 64 interfaces");
    return false;
  }
  if (!state.mRegistrar) {
    nsresult rv = state.mManager->QueryInterface(nsIComponentRegistrar::kIID,
                                                 reinterpret_cast<void**>(&state.mRegistrar));
    if (NS_FAILED(rv) || !state.mRegistrar) {
      state.mRegistrar = nullptr;
      return ThrowResult(aCx, NS_FAILED(rv) ? rv : NS_NOINTERFACE, "Components",
                         "the component manager offers no registrar");
    }
  }
  if (!state.mContext) {
    if (!JS_AddWeakPointerZonesCallback(aCx, SweepWrappers, &state)) {
      return false;
    }
    state.mContext = aCx;
  }

  JS::RootedObject components(aCx, JS_NewPlainObject(aCx));
  JS::RootedObject classes(aCx, JS_NewObject(aCx, &kClassesClass));
  JS::RootedObject classesById(aCx, JS_NewObject(aCx, &kClassesByIdClass));
  JS::RootedObject interfaces(aCx, JS_NewPlainObject(aCx));
  JS::RootedObject results(aCx, NewResults(aCx));
  if (!components || !classes || !classesById || !interfaces || !results) {
    return false;
  }
  JS::SetReservedSlot(classes, 0, JS::PrivateValue(&state));
  JS::SetReservedSlot(classesById, 0, JS::PrivateValue(&state));
  for (const ZsInterface* iface : state.mInterfaces) {
    JS::RootedObject id(aCx, NewInterfaceId(aCx, iface));
    if (!id || !JS_DefineProperty(aCx, interfaces, iface->mName, id, kReadOnly)) {
      return false;
    }
  }
  return JS_DefineProperty(aCx, components, "classes", classes, kReadOnly) &&
         JS_DefineProperty(aCx, components, "classesByID", classesById, kReadOnly) &&
         JS_DefineProperty(aCx, components, "interfaces", interfaces, kReadOnly) &&
         JS_DefineProperty(aCx, components, "results", results, kReadOnly) &&
         JS_DefineFunction(aCx, components, "ID", ComponentsId, 1, kReadOnly) &&
         JS_DefineProperty(aCx, aGlobal, "Components", components, kReadOnly) &&
         JS_DefineProperty(aCx, aGlobal, "Cc", classes, kReadOnly) &&
         JS_DefineProperty(aCx, aGlobal, "Ci", interfaces, kReadOnly) &&
         JS_DefineProperty(aCx, aGlobal, "Cr", results, kReadOnly);
}

void Bridge::DropRoots(JSContext* aCx) {
  // From here on the finalizers alone keep the table of wrappers right.
  if (mState->mContext) {
    JS_RemoveWeakPointerZonesCallback(aCx, SweepWrappers);
    mState->mContext = nullptr;
  }
  for (ClassRecord& record : mState->mClasses) {
    record.mService.reset();
    record.mObject.reset();
  }
  mState->mPrototypes.clear();
}

std::size_t Bridge::LiveWrappers() const { return mState->mLiveWrappers; }

}  // namespace zjs
