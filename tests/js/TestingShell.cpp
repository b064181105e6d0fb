// zolvane-js-testing: zolvane-js with one more global for the tests, `testing`:
//   testing.liveNativeObjects()  the number of native objects the shell's wrappers still
//                                hold (each wrapper holds one until the engine collects it);
//   testing.liveHeapBlocks()     the blocks from operator new not yet deleted, counted by the
//                                test toolkit's allocator (tests/support), which the component
//                                library binds to: its objects, and the shell's records of
//                                them (the engine itself allocates with malloc). -1 where a
//                                tool (valgrind) has replaced the allocator.
//   testing.failAllocation(n)    arms the toolkit's failure injection: the n-th operator new
//                                from now fails (std::bad_alloc, or null for nothrow).
//                                False, nothing armed, where a tool has replaced the
//                                allocator.
// The product program has no such global.
#include <js/CallArgs.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>
#include <jsapi.h>

#include "ShellMain.h"
#include "support/TestAllocator.h"

namespace {

zjs::Shell* gShell = nullptr;

bool LiveNativeObjects(JSContext*, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  args.rval().setNumber(static_cast<double>(gShell->LiveWrappers()));
  return true;
}

bool LiveHeapBlocks(JSContext*, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  args.rval().setNumber(ztest::ReplacedAllocatorActive()
                            ? static_cast<double>(ztest::CurrentAllocationCounts().liveBlocks)
                            : -1.0);
  return true;
}

bool FailAllocation(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  int32_t nth = 1;
  if (args.length() && !JS::ToInt32(aCx, args[0], &nth)) {
    return false;
  }
  const bool armed = ztest::ReplacedAllocatorActive() && nth >= 1;
  if (armed) {
    ztest::FailAllocation(nth);
  }
  args.rval().setBoolean(armed);
  return true;
}

const JSFunctionSpec kTestingFunctions[] = {
    JS_FN("liveNativeObjects", LiveNativeObjects, 0, 0),
    JS_FN("liveHeapBlocks", LiveHeapBlocks, 0, 0),
    JS_FN("failAllocation", FailAllocation, 1, 0),
    JS_FS_END,
};

void DefineTesting(zjs::Shell& aShell) {
  gShell = &aShell;
  JSContext* cx = aShell.Context();
  JS::RootedObject global(cx, aShell.Global());
  JS::RootedObject testing(cx, JS_NewPlainObject(cx));
  if (!testing || !JS_DefineFunctions(cx, testing, kTestingFunctions) ||
      !JS_DefineProperty(cx, global, "testing", testing, 0)) {
    JS_ClearPendingException(cx);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return zjs::ShellMain(argc, argv, ZOLVANE_JS_COMPONENT_RELATIVE, DefineTesting);
}
