// Components.interfaces and Components.ID: the interface ID objects (name, number, equals,
// instanceof) and plain ID objects, and reading an ID argument (BridgeComponents.h).
#include "BridgeComponents.h"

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

#include "BridgeErrors.h"
#include "BridgeIds.h"
#include "ShellText.h"
#include "BridgeWrappers.h"
#include "NativeGuard.h"

namespace zjs::bridge {

namespace {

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

}  // namespace

// The IID an argument names: an interface ID object (aInterface set to its description)
// or a Components.ID object (aInterface null). Undefined (or a missing argument) means
// nsISupports. False with a TypeError pending for anything else.
bool ToInterfaceId(JSContext* aCx, JS::HandleValue aValue, const char* aWhere, nsID* aId,
                   const ZsInterface** aInterface, bool aUndefinedIsSupports) {
  if (aValue.isUndefined() && aUndefinedIsSupports) {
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

// ---- Interface IDs ---------------------------------------------------------------------

namespace {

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

}  // namespace

bool DefineString(JSContext* aCx, JS::HandleObject aOn, const char* aName,
                  const std::string& aValue) {
  JS::RootedString text(aCx, JS_NewStringCopyN(aCx, aValue.data(), aValue.size()));
  return text && JS_DefineProperty(aCx, aOn, aName, text, kReadOnly);
}

const JSFunctionSpec kIdMethods[] = {
    JS_FN("equals", Guarded<IdEquals>, 1, 0),
    JS_FN("toString", Guarded<InterfaceToString>, 0, 0),
    JS_FS_END,
};

const JSFunctionSpec kInterfaceMethods[] = {
    JS_FN("equals", Guarded<IdEquals>, 1, 0),
    JS_FN("toString", Guarded<InterfaceToString>, 0, 0),
    JS_SYM_FN(hasInstance, Guarded<InterfaceHasInstance>, 1, 0),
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
  if (args.length() < 1) {
    return ThrowNotEnoughArgs(aCx, "Components.ID", 1, 0);
  }
  JS::RootedString text(aCx, JS::ToString(aCx, args[0]));
  if (!text) {
    return ThrowUnconvertible(aCx, "Components.ID: argument 1");
  }
  // No ID is longer than its braced form; a longer text is refused without being copied.
  constexpr std::size_t kLongestId = 38;
  std::string utf8;
  nsID id;
  if (JS_GetStringLength(text) <= kLongestId && !Utf8Of(aCx, text, &utf8)) {
    return false;
  }
  if (JS_GetStringLength(text) > kLongestId || !ParseId(utf8, &id)) {
    return ThrowTypeError(aCx, "Components.ID: " + Quoted(aCx, text) +
                                   " is not an ID of the form {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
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

}  // namespace zjs::bridge
