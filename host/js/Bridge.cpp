// The bridge's install and teardown, and its state's helpers; the conventions are stated in
// Bridge.h, and each job has a file of its own:
//   BridgeState.h       what the bridge keeps (per wrapper, per class, for the whole bridge)
//   BridgeErrors.cpp    error numbers and the Error a failure result becomes
//   BridgeIds.cpp       ID text: formatting and parsing
//   BridgeWrappers.cpp  wrapper identity, finalisation, sweep, prototypes, QueryInterface
//   BridgeCalls.cpp     argument conversion and the one dispatcher
//   BridgeInterfaces.cpp, BridgeClasses.cpp, BridgeResults.cpp  the Components object
//
// Where the JS side keeps what C++ needs: every native function of the bridge is made with
// two "native reserved" slots, slot 0 for its own record (a method description, a class
// record) and slot 1 for the bridge's state; wrappers keep their native record in reserved
// slot 0; interface ID objects keep their description in reserved slot 0. C++ holds JS
// objects only in PersistentRooted fields (dropped by DropRoots) and in the weak table of
// wrappers, which a weak-pointer callback keeps up to date across collections.
#include "Bridge.h"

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

#include "BridgeComponents.h"
#include "BridgeErrors.h"
#include "BridgeState.h"
#include "BridgeWrappers.h"
#include "NativeGuard.h"
#include "nsError.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"

namespace zjs {

namespace bridge {

// nsISupports as the bridge sees it: no methods of its own beyond QueryInterface, which
// the bridge provides itself.
extern const ZsInterface kSupportsInterface;
const ZsInterface kSupportsInterface = {
    "nsISupports", NS_ISUPPORTS_IID, "{00000000-0000-0000-c000-000000000046}", true, 0, nullptr};

// A native function of the bridge, with its record in slot 0 and the state in slot 1.
JSFunction* DefineNative(JSContext* aCx, JS::HandleObject aOn, const char* aName, JSNative aCall,
                         unsigned aArgs, const void* aRecord, BridgeState* aState,
                         unsigned aAttributes) {
  JSFunction* function = js::DefineFunctionWithReserved(aCx, aOn, aName, aCall, aArgs, aAttributes);
  if (function) {
    JSObject* object = JS_GetFunctionObject(function);
    js::SetFunctionNativeReserved(object, 0, JS::PrivateValue(const_cast<void*>(aRecord)));
    js::SetFunctionNativeReserved(object, 1, JS::PrivateValue(aState));
  }
  return function;
}

BridgeState* CalleeState(const JS::CallArgs& aArgs) {
  return static_cast<BridgeState*>(js::GetFunctionNativeReserved(&aArgs.callee(), 1).toPrivate());
}

}  // namespace bridge

using namespace bridge;

// ---- Bridge ----------------------------------------------------------------------------

Bridge::Bridge(ZolvaneHostRuntime* aRuntime, const ZsInterface* const* aInterfaces,
               std::size_t aInterfaceCount, bool aStrictBytes)
    : mState(std::make_unique<BridgeState>(aRuntime, aInterfaces, aInterfaceCount, aStrictBytes)) {}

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
  JS::RootedObject classes(aCx, NewClasses(aCx, &state));
  JS::RootedObject classesById(aCx, NewClassesById(aCx, &state));
  JS::RootedObject interfaces(aCx, JS_NewPlainObject(aCx));
  JS::RootedObject results(aCx, NewResults(aCx));
  if (!components || !classes || !classesById || !interfaces || !results) {
    return false;
  }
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
         JS_DefineFunction(aCx, components, "ID", Guarded<ComponentsId>, 1, kReadOnly) &&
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
