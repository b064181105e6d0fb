// The script bridge of zolvane-js: the `Components` object and the wrappers of native
// objects, over the host runtime's component manager.
//
// Conventions (those of the browser host's bridge):
//   Components.classes[contractID], Components.classesByID["{cid}"]: a class object with
//     createInstance([iid]) and getService([iid]); resolved on first use through the
//     registrar, so an unregistered name, or one holding a NUL, is undefined. getService makes one object per
//     class for the bridge's lifetime and answers the same wrapper every time.
//   Components.interfaces.X: an interface ID object (name, number = "{iid}", equals,
//     and instanceof support) for nsISupports and every scriptable interface described.
//   Components.ID("{...}"): an ID object (number, equals); any other text (a NUL in it
//     included) is a TypeError quoting at most its first 200 characters.
//   Components.results: name -> code, for every code of the platform's result table.
//   A wrapper holds one reference to its native object's identity (plus one for each
//     interface pointer that is a different object) and releases them when collected.
//     One native object has one wrapper. QueryInterface(iid) answers the same wrapper,
//     which then also has that interface's methods; `w instanceof Ci.X` asks the object.
//     QueryInterface of anything but an ID object (undefined and null included) is a
//     TypeError; a query that fails leaves the wrapper as it was. String(w) is
//     "[xpconnect wrapped IZolvaneTools]": the one interface obtained besides nsISupports,
//     "nsISupports" when none was, "(nsISupports, A, B)" for several.
//   Methods convert arguments and results by their IDL kind (ScriptBinding.h) through one
//     dispatcher:
//       ACString in: String(value), each UTF-16 code unit one byte; a unit above 0xFF is
//         passed as its low byte, as the host's bridge does, with a warning on standard
//         error once per method and argument (strict bytes: a TypeError naming the method,
//         the argument and the index); null and undefined are the empty string. A value
//         String() refuses (a Symbol) is a TypeError naming the method and the argument.
//       string in: the same, but null and undefined are a null pointer, and a NUL inside
//         is a TypeError.
//       boolean in: ToBoolean(value).
//       string and ACString results: each byte one code unit (NULs and bytes >= 0x80 kept);
//         a null string result is null. boolean results: true or false.
//     Running out of memory inside a native is the engine's out-of-memory error, never an
//     abort. A failure nsresult throws an Error with `result`, `name` and a message naming the
//     interface and method; so do too few arguments (NS_ERROR_XPC_NOT_ENOUGH_ARGS, also for
//     QueryInterface and Components.ID). A `this` without the method's interface throws a
//     TypeError.
//
// All of it lives on one JSContext and one global; not thread-safe.
#ifndef ZOLVANE_HOST_JS_BRIDGE_H
#define ZOLVANE_HOST_JS_BRIDGE_H

#include <cstddef>
#include <memory>

#include <js/TypeDecls.h>

#include "ScriptBinding.h"
#include "ZolvaneHostRuntime.h"

namespace zjs {

class BridgeState;

class Bridge {
 public:
  // Borrows aRuntime (which must outlive the bridge) and the interface descriptions
  // (static storage). nsISupports is always known; aInterfaces add to it. aStrictBytes:
  // a text argument's character above U+00FF is a TypeError rather than its low byte.
  Bridge(ZolvaneHostRuntime* aRuntime, const ZsInterface* const* aInterfaces,
         std::size_t aInterfaceCount, bool aStrictBytes = false);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Defines Components, Cc, Ci and Cr on aGlobal and makes the bridge the one its natives
  // find through aContext. False with an exception pending when the engine fails.
  bool Install(JSContext* aContext, JS::HandleObject aGlobal);

  // Forgets every JS object the bridge keeps alive (services, prototypes, class objects),
  // so that the next collection can release all native objects. Call before
  // JS_DestroyContext, and destroy the bridge only after it (its final collection runs
  // the wrappers' finalizers, which use the bridge). Unusable for scripts afterwards.
  void DropRoots(JSContext* aContext);

  // The number of wrappers not yet finalized (each holds its native object).
  std::size_t LiveWrappers() const;

 private:
  std::unique_ptr<BridgeState> mState;
};

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_BRIDGE_H
