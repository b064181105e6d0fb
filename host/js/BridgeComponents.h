// The parts of the Components object: interface IDs and plain IDs (BridgeInterfaces.cpp),
// the class lists and class objects (BridgeClasses.cpp) and the result codes
// (BridgeResults.cpp). Internal to host/js/Bridge*.cpp.
#ifndef ZOLVANE_HOST_JS_BRIDGECOMPONENTS_H
#define ZOLVANE_HOST_JS_BRIDGECOMPONENTS_H

#include <js/TypeDecls.h>

#include <string>

#include "BridgeState.h"

namespace zjs::bridge {

// ---- Interfaces and IDs (BridgeInterfaces.cpp)

// The IID an argument names: an interface ID object (*aInterface its description) or a
// Components.ID object (*aInterface null). Undefined (an argument left out) means
// nsISupports when aUndefinedIsSupports. False with a TypeError pending naming aWhere for
// anything else.
bool ToInterfaceId(JSContext* aCx, JS::HandleValue aValue, const char* aWhere, nsID* aId,
                   const ZsInterface** aInterface, bool aUndefinedIsSupports);

// The description of a known interface by IID, or null.
const ZsInterface* KnownInterface(const BridgeState& aState, const nsID& aId);

// A new Components.interfaces.X object for aInterface. Null with an exception pending.
JSObject* NewInterfaceId(JSContext* aCx, const ZsInterface* aInterface);

// Components.ID(text).
bool ComponentsId(JSContext* aCx, unsigned aArgc, JS::Value* aVp);

// Defines aName on aOn as a read-only string property. False with an exception pending.
bool DefineString(JSContext* aCx, JS::HandleObject aOn, const char* aName,
                  const std::string& aValue);

// ---- Classes (BridgeClasses.cpp)

// New Components.classes and Components.classesByID objects over aState. Null with an
// exception pending.
JSObject* NewClasses(JSContext* aCx, BridgeState* aState);
JSObject* NewClassesById(JSContext* aCx, BridgeState* aState);

// ---- Results (BridgeResults.cpp)

// A new Components.results object. Null with an exception pending.
JSObject* NewResults(JSContext* aCx);

}  // namespace zjs::bridge

#endif  // ZOLVANE_HOST_JS_BRIDGECOMPONENTS_H
