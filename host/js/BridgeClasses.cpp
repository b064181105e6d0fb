// Components.classes and Components.classesByID: the lists that resolve a contract ID or a
// class ID on first use through the registrar, and the class objects with createInstance and
// getService (BridgeComponents.h).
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
#include "ZolvaneHostRuntime.h"
#include "nsError.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsXPCOM.h"

namespace zjs::bridge {

namespace {

// Declared ahead because the class tables below need their addresses, while their definitions need
// the helpers that follow.
bool ClassesResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId, bool* aResolved);
bool ClassesByIdResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId,
                        bool* aResolved);
// The fifth entry is the resolve hook, which the engine runs when a lookup finds no own property
// of that name. There is no enumerate hook, so enumerating the list shows just the classes already
// looked up.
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

// ---- Classes ---------------------------------------------------------------------------

std::string ClassWhere(const ClassRecord& aRecord, const char* aMethod) {
  // Names the call for error messages. A class without a contract ID is named by its class ID
  // instead, so the text still shows which class failed.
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
  // The argument is checked before the cached service is considered, so a bad interface ID fails
  // the same way on first and later calls. iface may still be null afterwards, when the ID came
  // without a description.
  if (!ToInterfaceId(aCx, aArgs.get(0), ClassWhere(record, method).c_str(), &iid, &iface,
                     true)) {
    return false;
  }
  if (aService && record.mService) {
    // The one service object: answer its wrapper, asked for the interface like any object.
    JS::RootedObject wrapper(aCx, record.mService);
    // Wrappers keep their native record in reserved slot 0.
    WrapperNative* native = JS::GetMaybePtrFromReservedSlot<WrapperNative>(wrapper, 0);
    return QueryOnto(aCx, state, wrapper, native, iid, iface, ClassWhere(record, method),
                     aArgs.rval());
  }
  nsISupports* pointer = nullptr;
  nsresult rv =
      state.mManager->CreateInstance(record.mCID, nullptr, iid, reinterpret_cast<void**>(&pointer));
  // A success code with a null pointer is treated as a failure too, reported as
  // NS_ERROR_UNEXPECTED. The runtime's last error is quoted only when the call itself failed,
  // since otherwise it would not belong to this call.
  if (NS_FAILED(rv) || !pointer) {
    return ThrowResult(aCx, NS_FAILED(rv) ? rv : NS_ERROR_UNEXPECTED, ClassWhere(record, method),
                       NS_FAILED(rv) ? ZolvaneHost_LastError(state.mRuntime) : "");
  }
  // An ID given without a description may still be that of an interface the bridge knows; finding
  // it gives the wrapper that interface's methods.
  if (!iface) {
    iface = KnownInterface(state, iid);
  }
  // An interface the bridge has no description for is wrapped under index 0.
  const std::size_t index = iface ? state.IndexOf(iface) : 0;
  // CreateInstance handed over a reference, and nothing here releases it on either path, so it is
  // left to Wrap.
  if (!Wrap(aCx, state, pointer, index, aArgs.rval())) {
    return false;
  }
  // Stored only once wrapping has succeeded, so a failed getService leaves the record empty and
  // the next call tries again. The root keeps the wrapper, and with it the service, alive until
  // DropRoots.
  if (aService) {
    record.mService.init(aCx, &aArgs.rval().toObject());
  }
  return true;
}

// The engine's native signature has no room for the service flag, so each script method has its
// own entry point that fixes it.
bool CreateInstanceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  return CreateOrGet(aCx, JS::CallArgsFromVp(aArgc, aVp), false);
}

bool GetServiceNative(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  return CreateOrGet(aCx, JS::CallArgsFromVp(aArgc, aVp), true);
}

// The class object of aCID (made once; the same object from both lists).
JSObject* ClassObject(JSContext* aCx, BridgeState& aState, const nsCID& aCID,
                      const std::string& aContract) {
  // The search compares class IDs only. Two contract IDs of one class therefore share one object,
  // whose name is the contract ID it was first made with. Records whose object has been dropped
  // are passed over.
  for (ClassRecord& record : aState.mClasses) {
    if (record.mCID.Equals(aCID) && record.mObject) {
      return record.mObject;
    }
  }
  // The record's address goes into slot 0 of both functions below, so mClasses must keep its
  // elements in place as it grows.
  aState.mClasses.emplace_back(&aState, aCID, aContract);
  ClassRecord& record = aState.mClasses.back();
  JS::RootedObject object(aCx, JS_NewPlainObject(aCx));
  if (!object || !DefineString(aCx, object, "name", aContract) ||
      !DefineString(aCx, object, "number", IdText(aCID)) ||
      !DefineNative(aCx, object, "createInstance", Guarded<CreateInstanceNative>, 1, &record, &aState) ||
      !DefineNative(aCx, object, "getService", Guarded<GetServiceNative>, 1, &record, &aState)) {
    // Takes back the half-built record. The object has not been handed to script, so nothing can
    // call through the address it holds.
    aState.mClasses.pop_back();
    return nullptr;
  }
  // Set last, so a record with an object is a complete one the search above may return.
  record.mObject.init(aCx, object);
  return object;
}

// Valid only once NewClasses or NewClassesById has filled the slot.
BridgeState* ListState(JSObject* aList) {
  return static_cast<BridgeState*>(JS::GetReservedSlot(aList, 0).toPrivate());
}

// False has two meanings: the key is not a string (a symbol or an integer index), with no
// exception, or the conversion failed. Callers tell them apart by asking whether an exception is
// pending.
bool IdString(JSContext* aCx, JS::HandleId aId, std::string* aText) {
  if (!aId.isString()) {
    return false;
  }
  // The whole key: a NUL inside it stays, so that such a key names no class.
  JS::RootedString key(aCx, aId.toString());
  return Utf8Of(aCx, key, aText);
}

// Returning true with *aResolved false means "no such property", which script sees as undefined;
// false is kept for a pending exception.
bool ResolveContract(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId,
                     bool* aResolved) {
  *aResolved = false;
  std::string contract;
  if (!IdString(aCx, aId, &contract)) {
    return !JS_IsExceptionPending(aCx);
  }
  BridgeState& state = *ListState(aObject);
  PRBool registered = PR_FALSE;
  // The NUL test comes first because c_str() would end the name there: a key "a", NUL, "b" would
  // be looked up as "a".
  if (contract.find('\0') != std::string::npos ||
      NS_FAILED(state.mRegistrar->IsContractIDRegistered(contract.c_str(), &registered)) ||
      !registered) {
    return true;
  }
  nsCID* cid = nullptr;
  if (NS_FAILED(state.mRegistrar->ContractIDToCID(contract.c_str(), &cid)) || !cid) {
    return true;
  }
  // Copied and freed at once, so the early returns below have nothing to release.
  const nsCID copy = *cid;
  NS_Free(cid);
  JS::RootedObject object(aCx, ClassObject(aCx, state, copy, contract));
  // Once defined, the property is found directly and this hook does not run again for the key.
  if (!object || !JS_DefinePropertyById(aCx, aObject, aId, object, kReadOnly)) {
    return false;
  }
  *aResolved = true;
  return true;
}

bool ResolveClassId(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId,
                    bool* aResolved) {
  *aResolved = false;
  std::string text;
  if (!IdString(aCx, aId, &text)) {
    return !JS_IsExceptionPending(aCx);
  }
  nsCID cid;
  BridgeState& state = *ListState(aObject);
  PRBool registered = PR_FALSE;
  // ParseId must come first, since it fills the cid the registrar is asked about. Text that is no
  // class ID ends as undefined, not as an error.
  if (!ParseId(text, &cid) || NS_FAILED(state.mRegistrar->IsCIDRegistered(cid, &registered)) ||
      !registered) {
    return true;
  }
  // A class may have no contract ID. The text then stays empty, and so does the name of a class
  // object made here.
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

// The resolver's string work can throw std::bad_alloc, which must not unwind through the engine's
// frames, so the guard stands at this border as Guarded does for the native functions.
bool ClassesResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId, bool* aResolved) {
  return GuardAllocation(aCx, [&] { return ResolveContract(aCx, aObject, aId, aResolved); });
}

bool ClassesByIdResolve(JSContext* aCx, JS::HandleObject aObject, JS::HandleId aId,
                        bool* aResolved) {
  return GuardAllocation(aCx, [&] { return ResolveClassId(aCx, aObject, aId, aResolved); });
}

}  // namespace

// The slot is filled before the list is returned, because the first lookup on it reads the state
// from there. Null means the engine failed to make the object, which Install checks.
JSObject* NewClasses(JSContext* aCx, BridgeState* aState) {
  JSObject* list = JS_NewObject(aCx, &kClassesClass);
  if (list) {
    JS::SetReservedSlot(list, 0, JS::PrivateValue(aState));
  }
  return list;
}

JSObject* NewClassesById(JSContext* aCx, BridgeState* aState) {
  JSObject* list = JS_NewObject(aCx, &kClassesByIdClass);
  if (list) {
    JS::SetReservedSlot(list, 0, JS::PrivateValue(aState));
  }
  return list;
}

}  // namespace zjs::bridge
