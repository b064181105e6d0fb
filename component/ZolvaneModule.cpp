// Module and component records, the factory constructor and NSGetModule; the contract
// is in ZolvaneModule.h.
#include "ZolvaneModule.h"

#include <new>

#include "CZolvaneTools.h"
#include "KeySuffix.h"

namespace {

constexpr bool SameId(const nsID& aLeft, const nsID& aRight) {
  if (aLeft.m0 != aRight.m0 || aLeft.m1 != aRight.m1 || aLeft.m2 != aRight.m2) {
    return false;
  }
  for (int i = 0; i < 8; ++i) {
    if (aLeft.m3[i] != aRight.m3[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

constexpr nsModuleComponentInfo kZolvaneComponents[1] = {
    {
        "ZolvaneTools class",      // description
        ZOLVANETOOLS_CID,          // class ID, held in the row
        ZOLVANETOOLS_CONTRACTID,   // contract ID
        CZolvaneToolsConstructor,  // constructor
        nullptr,                   // register-self hook
        nullptr,                   // unregister-self hook
        nullptr,                   // factory destructor hook
        nullptr,                   // get-interfaces hook
        nullptr,                   // get-language-helper hook
        nullptr,                   // class-info global
        0,                         // flags
    },
};

constexpr nsModuleInfo kZolvaneModuleInfo = {
    NS_MODULEINFO_VERSION,
    "\"ZolvaneModule\"",
    kZolvaneComponents,
    sizeof kZolvaneComponents / sizeof kZolvaneComponents[0],
    nullptr,
    nullptr,
};

// The host finds the class by the row's class ID and then asks the object for the
// interface by the table's first ID: one GUID serves both.
static_assert(SameId(kZolvaneComponents[0].mCID, *CZolvaneTools::kInterfaceTable[0].iid),
              "the class ID is the interface ID");
static_assert(sizeof "\"ZolvaneModule\"" == 16, "the module name is 15 characters");
static_assert(kZolvaneModuleInfo.mCount == 1, "one component");

NS_METHOD_(nsresult) CZolvaneToolsConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  *aResult = nullptr;
  if (aOuter != nullptr) {
    return NS_ERROR_NO_AGGREGATION;
  }
  CZolvaneTools* tools = new (std::nothrow) CZolvaneTools();
  if (tools == nullptr) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  tools->AddRef();
  const nsresult rv = tools->QueryInterface(aIID, aResult);
  // On a miss this drops the count to 0 and destroys the object.
  tools->Release();
  return rv;
}

extern "C" NS_EXPORT nsresult NS_FROZENCALL NSGetModule(nsIComponentManager* /*aCompMgr*/,
                                                        nsIFile* /*aLocation*/,
                                                        nsIModule** aResult) {
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  // A library with no key suffix seals nothing: no module, so no host registers it.
  if (KeySuffixOf(LinkedKeySuffixSlot()).empty()) {
    *aResult = nullptr;
    return NS_ERROR_NOT_INITIALIZED;
  }
  return NS_NewGenericModule2(&kZolvaneModuleInfo, aResult);
}
