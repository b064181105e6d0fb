// ZolvaneHost_ResultName (ZolvaneHostRuntime.h), over the one result table of nsError.h.
#include "ZolvaneHostRuntime.h"
#include "nsError.h"

const char* ZolvaneHost_ResultName(nsresult aResult) {
  for (const NsResultName& row : kNsResultNames) {
    if (row.mCode == aResult && !row.mAlias) {
      return row.mName;
    }
  }
  return nullptr;
}
