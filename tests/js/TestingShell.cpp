// zolvane-js-testing: zolvane-js with one more global for the tests, `testing`:
//   testing.liveNativeObjects()  the number of native objects the shell's wrappers still
//                                hold (each wrapper holds one until the engine collects it).
// The product program has no such global.
#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>

#include "ShellMain.h"

namespace {

zjs::Shell* gShell = nullptr;

bool LiveNativeObjects(JSContext*, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  args.rval().setNumber(static_cast<double>(gShell->LiveWrappers()));
  return true;
}

const JSFunctionSpec kTestingFunctions[] = {
    JS_FN("liveNativeObjects", LiveNativeObjects, 0, 0),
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
