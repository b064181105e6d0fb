// Method calls: every method of every wrapper prototype is the one dispatcher, which finds
// the method's description in its native slot 0, checks `this` and the argument count,
// converts the arguments by kind (Bridge.h states the rules), calls the stub and converts the
// result. Internal to host/js/Bridge*.cpp.
#ifndef ZOLVANE_HOST_JS_BRIDGECALLS_H
#define ZOLVANE_HOST_JS_BRIDGECALLS_H

#include <js/TypeDecls.h>

namespace zjs::bridge {

// The JSNative of every method (made with DefineNative: slot 0 the ZsMethod).
bool Dispatch(JSContext* aCx, unsigned aArgc, JS::Value* aVp);

}  // namespace zjs::bridge

#endif  // ZOLVANE_HOST_JS_BRIDGECALLS_H
