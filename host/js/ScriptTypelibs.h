// Which interface descriptions the script bridge offers, decided as a host's interface
// manager decides it: from the type libraries (*.xpt) in the directory of the component
// library the shell loads.
//
// A file that cannot be read or is not a typelib a 1.9 host reads is skipped, as a host
// logs and skips it, and named in a message; it counts for nothing below. With no typelib
// there, the shell offers its built-in descriptions (the ones its call stubs were generated
// with). With typelibs there, each built-in interface must be described by one of them
// exactly as its stubs were built (same IID and name, the same methods in slot order, each
// parameter of the same direction and kind); a typelib that describes it otherwise, or
// typelibs that do not describe it at all, stop the shell (exit status 5) with a message
// naming the typelib and the interface. Calls go through the stubs either way: a typelib can only confirm
// them, never change how a method is called.
#ifndef ZOLVANE_HOST_JS_SCRIPTTYPELIBS_H
#define ZOLVANE_HOST_JS_SCRIPTTYPELIBS_H

#include <cstddef>
#include <string>
#include <vector>

#include "ScriptBinding.h"

namespace zjs {

// Fills *aChosen with the descriptions to hand the bridge (a subset of aBuiltIn, in its
// order) and *aSource with where they came from ("built-in", or the typelibs' paths), and
// *aSkipped with one line per file skipped. False, with *aError set to one line, when the
// shell must refuse to go on.
bool ChooseScriptInterfaces(const std::string& aComponent, const ZsInterface* const* aBuiltIn,
                            std::size_t aCount, std::vector<const ZsInterface*>* aChosen,
                            std::string* aSource, std::vector<std::string>* aSkipped,
                            std::string* aError);

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_SCRIPTTYPELIBS_H
