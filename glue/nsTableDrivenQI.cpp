#include "nsISupportsImpl.h"

nsresult NS_FASTCALL NS_TableDrivenQI(void* aThis, const QITableEntry* aEntries, REFNSIID aIID,
                                      void** aResult) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  for (const QITableEntry* entry = aEntries; entry->iid; ++entry) {
    if (aIID.Equals(*entry->iid)) {
      auto* found = reinterpret_cast<nsISupports*>(static_cast<char*>(aThis) + entry->offset);
      found->AddRef();
      *aResult = found;
      return NS_OK;
    }
  }
  *aResult = nullptr;
  return NS_ERROR_NO_INTERFACE;
}
