// Components.results: every code of the platform's result table (nsError.h) by name, the
// aliases by theirs too (BridgeComponents.h).
#include "BridgeComponents.h"

#include <js/PropertyAndElement.h>
#include <js/RootingAPI.h>
#include <jsapi.h>

#include "nsError.h"

namespace zjs::bridge {

JSObject* NewResults(JSContext* aCx) {
  JS::RootedObject results(aCx, JS_NewPlainObject(aCx));
  if (!results) {
    return nullptr;
  }
  for (const NsResultName& row : kNsResultNames) {
    if (!JS_DefineProperty(aCx, results, row.mName, static_cast<double>(row.mCode), kReadOnly)) {
      return nullptr;
    }
  }
  return results;
}

}  // namespace zjs::bridge
