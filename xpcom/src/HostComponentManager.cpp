// The runtime object's identity, its nsIComponentManager side (factories, instances) and
// shutdown. Contract: ZolvaneHostRuntime.h; the split of the object: HostRuntime.h.
#include "HostRuntime.h"

#include "nsError.h"

#include <utility>

using zolvane_host::ClassEntry;
using zolvane_host::Describe;
using zolvane_host::FormatID;
using zolvane_host::LoadedLibrary;
using zolvane_host::Ref;
using zolvane_host::SamePath;

namespace zolvane_host {

std::unique_ptr<RegistrarObserver> (*gMakeRegistrarObserver)() = nullptr;

}  // namespace zolvane_host

ZolvaneHostRuntime::ZolvaneHostRuntime()
    : mObserver(zolvane_host::gMakeRegistrarObserver ? zolvane_host::gMakeRegistrarObserver()
                                                     : nullptr) {}

ZolvaneHostRuntime::~ZolvaneHostRuntime() { Shutdown(); }

NS_IMETHODIMP ZolvaneHostRuntime::QueryInterface(REFNSIID aIID, void** aResult) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (aIID.Equals(nsISupports::kIID) || aIID.Equals(nsIComponentManager::kIID)) {
    *aResult = static_cast<nsIComponentManager*>(this);
  } else if (aIID.Equals(nsIComponentRegistrar::kIID)) {
    *aResult = static_cast<nsIComponentRegistrar*>(this);
  } else {
    *aResult = nullptr;
    return NS_NOINTERFACE;
  }
  AddRef();
  return NS_OK;
}

NS_IMETHODIMP_(nsrefcnt) ZolvaneHostRuntime::AddRef() {
  return zolvane_host::AtomicAddRef(mRefCnt);
}

NS_IMETHODIMP_(nsrefcnt) ZolvaneHostRuntime::Release() {
  const nsrefcnt count = zolvane_host::AtomicReleaseCount(mRefCnt);
  if (count == 0) {
    delete this;
  }
  return count;
}

nsresult ZolvaneHostRuntime::Fail(nsresult aResult, std::string aMessage) {
  mLastError = std::move(aMessage);
  return aResult;
}

nsresult ZolvaneHostRuntime::RefuseAfterShutdown() {
  return Fail(NS_ERROR_NOT_INITIALIZED, "the runtime is shut down");
}

nsresult ZolvaneHostRuntime::ResolveContract(const char* aContractID, nsCID* aClass) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  if (!aContractID) {
    return Fail(NS_ERROR_INVALID_POINTER, "no contract ID given");
  }
  const nsCID* cid = mRegistry.FindContract(aContractID);
  if (!cid) {
    return Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                std::string("unknown contract ID: ") + aContractID);
  }
  *aClass = *cid;
  return NS_OK;
}

nsresult ZolvaneHostRuntime::GetFactory(const nsCID& aClass, nsIFactory** aFactory) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  ClassEntry* entry = mRegistry.FindClass(aClass);
  if (!entry) {
    return Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                "class " + FormatID(aClass) + " is not registered");
  }
  if (entry->factory) {
    *aFactory = entry->factory.get();
    return NS_OK;
  }
  LoadedLibrary* library = nullptr;
  for (auto& candidate : mLibraries) {
    if (SamePath(entry->file.get(), candidate->file.get())) {
      library = candidate.get();
      break;
    }
  }
  if (!library) {
    return Fail(NS_ERROR_FACTORY_NOT_LOADED,
                "class " + FormatID(aClass) + " is registered from " +
                    (entry->location.present ? entry->location.text : "an unknown place") +
                    ", which no loaded library serves");
  }
  const nsCID cid = aClass;  // the entry may be replaced while the module runs
  void* raw = nullptr;
  const nsresult rv = library->module->GetClassObject(Manager(), cid, nsIFactory::kIID, &raw);
  if (NS_FAILED(rv)) {
    return Fail(rv, "the module of " + library->path + " gave no factory for " + FormatID(cid) +
                        ": " + Describe(rv));
  }
  Ref<nsIFactory> factory = Ref<nsIFactory>::Adopt(static_cast<nsIFactory*>(raw));
  if (!factory) {
    return Fail(NS_ERROR_UNEXPECTED, "the module of " + library->path +
                                         " reported success but gave no factory for " +
                                         FormatID(cid));
  }
  entry = mRegistry.FindClass(cid);
  if (!entry) {
    return Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                "class " + FormatID(cid) + " was unregistered while its factory was made");
  }
  if (!entry->factory) {
    entry->factory = std::move(factory);
  }
  *aFactory = entry->factory.get();
  return NS_OK;
}

NS_IMETHODIMP ZolvaneHostRuntime::GetClassObject(REFNSCID aClass, REFNSIID aIID, void** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "GetClassObject: null result pointer");
  }
  *aResult = nullptr;
  nsIFactory* factory = nullptr;
  const nsresult rv = GetFactory(aClass, &factory);
  if (NS_FAILED(rv)) {
    return rv;
  }
  const nsresult qi = factory->QueryInterface(aIID, aResult);
  if (NS_FAILED(qi)) {
    return Fail(qi, "the factory of " + FormatID(aClass) + " has no interface " + FormatID(aIID));
  }
  return qi;
}

NS_IMETHODIMP ZolvaneHostRuntime::GetClassObjectByContractID(const char* aContractID, REFNSIID aIID,
                                                             void** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "GetClassObjectByContractID: null result pointer");
  }
  *aResult = nullptr;
  nsCID cid;
  const nsresult rv = ResolveContract(aContractID, &cid);
  return NS_FAILED(rv) ? rv : GetClassObject(cid, aIID, aResult);
}

NS_IMETHODIMP ZolvaneHostRuntime::CreateInstance(REFNSCID aClass, nsISupports* aDelegate,
                                                 REFNSIID aIID, void** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "CreateInstance: null result pointer");
  }
  *aResult = nullptr;
  nsIFactory* factory = nullptr;
  nsresult rv = GetFactory(aClass, &factory);
  if (NS_FAILED(rv)) {
    return rv;
  }
  Ref<nsIFactory> hold(factory);  // the factory may be unregistered while it works
  rv = factory->CreateInstance(aDelegate, aIID, aResult);
  if (NS_FAILED(rv)) {
    return Fail(rv, "creating an instance of " + FormatID(aClass) + " failed: " + Describe(rv));
  }
  if (!*aResult) {
    return Fail(NS_ERROR_UNEXPECTED,
                "the factory of " + FormatID(aClass) + " reported success but made no object");
  }
  return rv;
}

NS_IMETHODIMP ZolvaneHostRuntime::CreateInstanceByContractID(const char* aContractID,
                                                             nsISupports* aDelegate, REFNSIID aIID,
                                                             void** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "CreateInstanceByContractID: null result pointer");
  }
  *aResult = nullptr;
  nsCID cid;
  const nsresult rv = ResolveContract(aContractID, &cid);
  return NS_FAILED(rv) ? rv : CreateInstance(cid, aDelegate, aIID, aResult);
}

void ZolvaneHostRuntime::Shutdown() {
  if (mShutDown) {
    return;
  }
  mShutDown = true;
  // Move everything out first: releasing a factory or module runs component code,
  // which may call back into the (now shut down) registrar.
  zolvane_host::HostRegistry::Tables tables = mRegistry.TakeAll();
  std::vector<std::unique_ptr<LoadedLibrary>> libraries = std::move(mLibraries);
  mLibraries.clear();
  tables = {};  // factories and registered files first...
  while (!libraries.empty()) {
    libraries.back()->module.Reset();  // ...then the modules, newest first
    libraries.pop_back();              // the library itself stays loaded
  }
}
