// Wrappers of native objects: one wrapper per native object (by its nsISupports identity),
// holding one reference to it (and one per interface pointer that is a different object),
// released when the collector finalises the wrapper. Internal to host/js/Bridge*.cpp.
#ifndef ZOLVANE_HOST_JS_BRIDGEWRAPPERS_H
#define ZOLVANE_HOST_JS_BRIDGEWRAPPERS_H

#include <js/TypeDecls.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "BridgeState.h"

namespace zjs::bridge {

// The weak-pointer callback that drops dead wrappers from aData's (a BridgeState) table.
void SweepWrappers(JSTracer* aTracer, void* aData);

// The native record of a wrapper value, or null when aValue is not a wrapper.
WrapperNative* WrapperOf(const JS::Value& aValue);

// The prototype of wrappers having the interfaces of aMask (bit i: aState.mInterfaces[i];
// bit 0 always): made once per set. Null with an exception pending.
JSObject* PrototypeFor(JSContext* aCx, BridgeState& aState, std::uint64_t aMask);

// Records that aNative has interface aIndex through aPointer (which carries one reference,
// given to the wrapper or released here), and moves the wrapper to the matching prototype.
// False with an exception pending.
bool AddInterface(JSContext* aCx, BridgeState& aState, JS::HandleObject aWrapper,
                  WrapperNative* aNative, std::size_t aIndex, nsISupports* aPointer);

// The one wrapper of the object aPointer (which carries one reference, handed over here),
// obtained as interface aIndex. False with an exception pending (the reference released).
bool Wrap(JSContext* aCx, BridgeState& aState, nsISupports* aPointer, std::size_t aIndex,
          JS::MutableHandleValue aResult);

// Asks the object behind aWrapper for aIid and, when the bridge describes that interface
// (aIface, or the one it knows by that ID), gives the wrapper its methods; the answer is the
// wrapper itself. A refusal throws the query's result naming aWhere.
bool QueryOnto(JSContext* aCx, BridgeState& aState, JS::HandleObject aWrapper,
               WrapperNative* aNative, const nsID& aIid, const ZsInterface* aIface,
               const std::string& aWhere, JS::MutableHandleValue aResult);

}  // namespace zjs::bridge

#endif  // ZOLVANE_HOST_JS_BRIDGEWRAPPERS_H
