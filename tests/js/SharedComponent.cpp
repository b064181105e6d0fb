// A test component whose factory hands out one shared object for every createInstance: the
// case where several creations meet one native object, which must then have one wrapper.
// Its methods only answer enough to tell the object apart (Fingerprint: "shared").
#include "IZolvaneTools.h"
#include "nsGenericFactory.h"
#include "nsIGenericFactory.h"
#include "nsISupportsImpl.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

#include <cstring>
#include <new>

namespace {

class SharedTools final : public IZolvaneTools {
 public:
  SharedTools() = default;
  SharedTools(const SharedTools&) = delete;
  SharedTools& operator=(const SharedTools&) = delete;
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    static const QITableEntry kTable[] = {{&IZolvaneTools::kIID, 0},
                                          {&nsISupports::kIID, 0},
                                          {nullptr, 0}};
    return NS_TableDrivenQI(this, kTable, aIID, aResult);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++mRefCnt; }
  NS_IMETHOD_(nsrefcnt) Release() override {
    if (--mRefCnt == 0) {
      mRefCnt = 1;
      delete this;
      return 0;
    }
    return mRefCnt;
  }
  NS_IMETHOD Fingerprint(const nsACString&, char** aResult) override {
    *aResult = static_cast<char*>(NS_Alloc(sizeof "shared"));
    if (*aResult) {
      std::memcpy(*aResult, "shared", sizeof "shared");
    }
    return NS_OK;
  }
  NS_IMETHOD SetKey(const nsACString&, PRBool* aResult) override {
    *aResult = PR_FALSE;
    return NS_OK;
  }
  NS_IMETHOD Encrypt(const nsACString&, char**) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD Decrypt(const char*, nsACString&) override { return NS_ERROR_NOT_IMPLEMENTED; }

 private:
  ~SharedTools() = default;
  nsrefcnt mRefCnt = 0;
};

// The one object, made on the first creation and held until the library's module goes.
SharedTools* gShared = nullptr;

nsresult SharedConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  *aResult = nullptr;
  if (aOuter) {
    return NS_ERROR_NO_AGGREGATION;
  }
  if (!gShared) {
    gShared = new (std::nothrow) SharedTools;
    if (!gShared) {
      return NS_ERROR_OUT_OF_MEMORY;
    }
    gShared->AddRef();
  }
  return gShared->QueryInterface(aIID, aResult);
}

void SharedModuleDestructor(nsIModule*) {
  if (gShared) {
    gShared->Release();
    gShared = nullptr;
  }
}

const nsModuleComponentInfo kComponents[] = {
    {"Shared ZolvaneTools", ZOLVANETOOLS_CID, ZOLVANETOOLS_CONTRACTID, SharedConstructor, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
const nsModuleInfo kModuleInfo = {NS_MODULEINFO_VERSION, "\"SharedComponent\"", kComponents, 1,
                                  nullptr, SharedModuleDestructor};

}  // namespace

extern "C" NS_EXPORT nsresult NSGetModule(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                          nsIModule** aResult);
extern "C" NS_EXPORT nsresult NSGetModule(nsIComponentManager*, nsIFile*, nsIModule** aResult) {
  return NS_NewGenericModule2(&kModuleInfo, aResult);
}
