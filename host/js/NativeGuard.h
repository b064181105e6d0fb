// The boundary of every native the shell and its bridge give the engine: a C++ allocation
// that fails inside one (std::bad_alloc) becomes the engine's out-of-memory report, so the
// script stops with status 3 instead of the process aborting. Nothing else may leave a
// native as a C++ exception: the engine is not built to unwind.
#ifndef ZOLVANE_HOST_JS_NATIVEGUARD_H
#define ZOLVANE_HOST_JS_NATIVEGUARD_H

#include <js/TypeDecls.h>
#include <jsapi.h>

#include <new>

namespace zjs {

// Calls aBody() and answers its result; a std::bad_alloc from it is reported as out of
// memory, and the answer is false.
template <typename Body>
bool GuardAllocation(JSContext* aCx, Body&& aBody) {
  try {
    return aBody();
  } catch (const std::bad_alloc&) {
    JS_ReportOutOfMemory(aCx);
    return false;
  }
}

// aNative behind that boundary, as a JSNative: JS_FN("print", Guarded<Print>, 0, 0).
template <bool (*aNative)(JSContext*, unsigned, JS::Value*)>
bool Guarded(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  return GuardAllocation(aCx, [&] { return aNative(aCx, aArgc, aVp); });
}

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_NATIVEGUARD_H
