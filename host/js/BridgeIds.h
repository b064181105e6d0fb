// ID text for the bridge: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}". Internal to
// host/js/Bridge*.cpp.
#ifndef ZOLVANE_HOST_JS_BRIDGEIDS_H
#define ZOLVANE_HOST_JS_BRIDGEIDS_H

#include <string>

#include "nsID.h"

namespace zjs::bridge {

// aId in braces, lower case.
std::string IdText(const nsID& aId);

// Parses aText (braces optional, either case) into *aId. False, *aId untouched, for any
// other text.
bool ParseId(const std::string& aText, nsID* aId);

}  // namespace zjs::bridge

#endif  // ZOLVANE_HOST_JS_BRIDGEIDS_H
