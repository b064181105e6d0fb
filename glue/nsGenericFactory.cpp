// The generic factory and generic module (contracts in nsGenericFactory.h and
// nsIGenericFactory.h).
#include "nsGenericFactory.h"

#include "nsIComponentRegistrar.h"
#include "nsISupportsImpl.h"
#include "nsMemory.h"

#include <cstring>
#include <new>

namespace {

// Copies a record's text into an NS_Alloc block for the caller; a record without the
// text gives null.
nsresult CloneText(const char* aText, char** aResult) {
  // Missing text counts as success, so a caller sees NS_OK with a null result, while a factory
  // with no record at all answers NS_ERROR_NOT_AVAILABLE before getting here. Empty text is not
  // missing: it clones one byte, the terminator.
  if (!aText) {
    *aResult = nullptr;
    return NS_OK;
  }
  *aResult = static_cast<char*>(nsMemory::Clone(aText, std::strlen(aText) + 1));
  return *aResult ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

}  // namespace

// ---- nsGenericFactory ----

nsGenericFactory::nsGenericFactory(const nsModuleComponentInfo* aInfo) { SetComponentInfo(aInfo); }

// The record is borrowed and still read here, so it must outlive the last reference to the
// factory. The record's destructor hook runs before the class-info slot is cleared below.
nsGenericFactory::~nsGenericFactory() {
  if (mInfo) {
    if (mInfo->mFactoryDestructor) {
      mInfo->mFactoryDestructor();
    }
    // The slot holds an uncounted pointer to this object, which would dangle once the memory is
    // freed.
    if (mInfo->mClassInfoGlobal) {
      *mInfo->mClassInfoGlobal = nullptr;
    }
  }
}

NS_IMETHODIMP nsGenericFactory::QueryInterface(REFNSIID aIID, void** aInstancePtr) {
  // The class-info base is not at offset 0; the table takes its real offset, measured
  // on this object (it is the same for every object of the class).
  static const QITableEntry kTable[] = {
      {&nsIGenericFactory::kIID, 0},
      {&nsIFactory::kIID, 0},
      {&nsIClassInfo::kIID,
       static_cast<PROffset32>(reinterpret_cast<char*>(static_cast<nsIClassInfo*>(this)) -
                               reinterpret_cast<char*>(this))},
      {&nsISupports::kIID, 0},
      {nullptr, 0},
  };
  // The nsISupports entry shares offset 0 with nsIGenericFactory, so asking for nsISupports
  // through any of the interfaces gives the same pointer, as identity comparison requires.
  return NS_TableDrivenQI(this, kTable, aIID, aInstancePtr);
}

NS_IMPL_THREADSAFE_ADDREF(nsGenericFactory)
NS_IMPL_THREADSAFE_RELEASE(nsGenericFactory)

NS_IMETHODIMP nsGenericFactory::CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  // A record may lack a constructor and exist only for its class info; its factory then refuses
  // here and leaves aResult untouched.
  if (mInfo && mInfo->mConstructor) {
    return mInfo->mConstructor(aOuter, aIID, aResult);
  }
  return NS_ERROR_FACTORY_NOT_REGISTERED;
}

// Locks are accepted but not counted; nsGenericModule::CanUnload answers PR_FALSE whatever was
// locked.
NS_IMETHODIMP nsGenericFactory::LockFactory(PRBool) { return NS_OK; }

// The constructor also comes through here, so mInfo must already be null by then. The old slot is
// cleared before the new one is filled: setting the same record twice empties and refills its
// slot, where the reverse order would leave it null. A null aInfo detaches the factory from its
// record.
NS_IMETHODIMP nsGenericFactory::SetComponentInfo(const nsModuleComponentInfo* aInfo) {
  if (mInfo && mInfo->mClassInfoGlobal) {
    *mInfo->mClassInfoGlobal = nullptr;
  }
  mInfo = aInfo;
  if (mInfo && mInfo->mClassInfoGlobal) {
    // Not a reference: the slot must not keep the factory alive.
    *mInfo->mClassInfoGlobal = static_cast<nsIClassInfo*>(this);
  }
  return NS_OK;
}

// Hands out the borrowed record pointer, not a copy. With no record this succeeds with null,
// unlike the getters that read a field of the record.
NS_IMETHODIMP nsGenericFactory::GetComponentInfo(const nsModuleComponentInfo** aInfop) {
  if (!aInfop) {
    return NS_ERROR_INVALID_POINTER;
  }
  *aInfop = mInfo;
  return NS_OK;
}

NS_IMETHODIMP nsGenericFactory::GetInterfaces(PRUint32* aCount, nsIID*** aArray) {
  if (!aCount || !aArray) {
    return NS_ERROR_INVALID_POINTER;
  }
  // The hook takes over both outputs, already checked for null. Without one, the answer is a
  // successful empty list, so a caller must read the count before touching the array.
  if (mInfo && mInfo->mGetInterfacesProc) {
    return mInfo->mGetInterfacesProc(aCount, aArray);
  }
  *aCount = 0;
  *aArray = nullptr;
  return NS_OK;
}

NS_IMETHODIMP nsGenericFactory::GetHelperForLanguage(PRUint32 aLanguage, nsISupports** aHelper) {
  if (!aHelper) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (mInfo && mInfo->mGetLanguageHelperProc) {
    return mInfo->mGetLanguageHelperProc(aLanguage, aHelper);
  }
  *aHelper = nullptr;
  return NS_OK;
}

NS_IMETHODIMP nsGenericFactory::GetContractID(char** aContractID) {
  if (!aContractID) {
    return NS_ERROR_INVALID_POINTER;
  }
  // The output is nulled even on this failure, so the caller is not left with a stale pointer to
  // free.
  if (!mInfo) {
    *aContractID = nullptr;
    return NS_ERROR_NOT_AVAILABLE;
  }
  return CloneText(mInfo->mContractID, aContractID);
}

NS_IMETHODIMP nsGenericFactory::GetClassDescription(char** aDescription) {
  if (!aDescription) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (!mInfo) {
    *aDescription = nullptr;
    return NS_ERROR_NOT_AVAILABLE;
  }
  return CloneText(mInfo->mDescription, aDescription);
}

// Returns a heap copy that the caller must free; GetClassIDNoAlloc writes the same ID into the
// caller's own storage instead.
NS_IMETHODIMP nsGenericFactory::GetClassID(nsCID** aClassID) {
  if (!aClassID) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (!mInfo) {
    *aClassID = nullptr;
    return NS_ERROR_NOT_AVAILABLE;
  }
  *aClassID = static_cast<nsCID*>(nsMemory::Clone(&mInfo->mCID, sizeof(nsCID)));
  return *aClassID ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

NS_IMETHODIMP nsGenericFactory::GetImplementationLanguage(PRUint32* aLanguage) {
  if (!aLanguage) {
    return NS_ERROR_INVALID_POINTER;
  }
  *aLanguage = nsIProgrammingLanguage::CPLUSPLUS;
  return NS_OK;
}

NS_IMETHODIMP nsGenericFactory::GetFlags(PRUint32* aFlags) {
  if (!aFlags) {
    return NS_ERROR_INVALID_POINTER;
  }
  // Unlike the getters that return pointers, this one leaves the output untouched when there is no
  // record, so the value is meaningful only on success.
  if (!mInfo) {
    return NS_ERROR_NOT_AVAILABLE;
  }
  *aFlags = mInfo->mFlags;
  return NS_OK;
}

NS_IMETHODIMP nsGenericFactory::GetClassIDNoAlloc(nsCID* aClassIDNoAlloc) {
  if (!aClassIDNoAlloc) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (!mInfo) {
    return NS_ERROR_NOT_AVAILABLE;
  }
  *aClassIDNoAlloc = mInfo->mCID;
  return NS_OK;
}

nsresult NS_NewGenericFactory(nsIGenericFactory** aResult, const nsModuleComponentInfo* aInfo) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  auto* factory = new (std::nothrow) nsGenericFactory(aInfo);
  if (!factory) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  // This reference belongs to the caller, who must release it or pass it on, as Initialize does
  // with the factories it keeps.
  factory->AddRef();
  *aResult = factory;
  return NS_OK;
}

// ---- nsGenericModule ----

nsGenericModule::nsGenericModule(const nsModuleInfo& aInfo)
    : mComponentCount(aInfo.mCount),
      mComponents(aInfo.mComponents),
      mCtor(aInfo.mCtor),
      mDtor(aInfo.mDtor) {}

nsGenericModule::~nsGenericModule() {
  // Kept factories go before mDtor, so destructor hooks run by these releases come before the
  // module's own teardown.
  ReleaseKeptFactories();
  // RegisterSelf and UnregisterSelf do not call Initialize, so a module used just for registration
  // runs neither mCtor nor mDtor.
  if (mInitialized) {
    mInitialized = PR_FALSE;
    if (mDtor) {
      mDtor(this);
    }
  }
}

void nsGenericModule::ReleaseKeptFactories() {
  // Each node is unlinked before its factory is released, so the list stays consistent while a
  // destructor hook runs. Nodes were pushed at the front, so records 0 and 2 are released as 2,
  // then 0. The list ends empty, which makes a second call harmless.
  while (mKeptFactories) {
    KeptFactory* node = mKeptFactories;
    mKeptFactories = node->next;
    node->factory->Release();
    delete node;
  }
}

NS_IMETHODIMP nsGenericModule::QueryInterface(REFNSIID aIID, void** aInstancePtr) {
  static const QITableEntry kTable[] = {
      {&nsIModule::kIID, 0},
      {&nsISupports::kIID, 0},
      {nullptr, 0},
  };
  return NS_TableDrivenQI(this, kTable, aIID, aInstancePtr);
}

NS_IMPL_THREADSAFE_ADDREF(nsGenericModule)
NS_IMPL_THREADSAFE_RELEASE(nsGenericModule)

nsresult nsGenericModule::Initialize(nsIComponentManager* aCompMgr) {
  if (mInitialized) {
    return NS_OK;
  }
  if (mCtor) {
    const nsresult rv = mCtor(this);
    if (NS_FAILED(rv)) {
      return rv;  // still uninitialised: the next request tries again
    }
  }
  if (!aCompMgr) {
    return NS_ERROR_INVALID_POINTER;
  }
  nsIComponentRegistrar* registrar = nullptr;
  nsresult rv =
      aCompMgr->QueryInterface(nsIComponentRegistrar::kIID, reinterpret_cast<void**>(&registrar));
  if (NS_FAILED(rv)) {
    return rv;
  }
  // Records without a constructor, and records that ask for it, get a factory now so
  // that their class info is reachable before any instance is made. Only the ones with
  // a constructor can make instances, so only those are registered with the host.
  for (PRUint32 i = 0; i < mComponentCount && NS_SUCCEEDED(rv); ++i) {
    const nsModuleComponentInfo& info = mComponents[i];
    // A record with a constructor and no EAGER_CLASSINFO waits here until GetClassObject is asked
    // for its class.
    if (info.mConstructor && !(info.mFlags & nsIClassInfo::EAGER_CLASSINFO)) {
      continue;
    }
    nsIGenericFactory* factory = nullptr;
    rv = NS_NewGenericFactory(&factory, &info);
    if (NS_FAILED(rv)) {
      break;
    }
    if (info.mConstructor) {
      rv = registrar->RegisterFactory(info.mCID, info.mDescription, info.mContractID, factory);
      // Our reference is dropped whether or not registration succeeded; a registered factory lives
      // on through the registrar's own reference. A failed rv ends the loop through its condition.
      factory->Release();
    } else {
      // The node takes over the reference from NS_NewGenericFactory without another AddRef, so the
      // failure path below must release it by hand. The downcast holds because that function
      // creates exactly this class.
      auto* node =
          new (std::nothrow) KeptFactory{static_cast<nsGenericFactory*>(factory), mKeptFactories};
      if (!node) {
        factory->Release();
        rv = NS_ERROR_OUT_OF_MEMORY;
        break;
      }
      mKeptFactories = node;
    }
  }
  // Failures inside the loop break rather than return so that every path after the query reaches
  // this release.
  registrar->Release();
  if (NS_FAILED(rv)) {
    // A later attempt starts from scratch rather than keeping a second set.
    ReleaseKeptFactories();
    return rv;
  }
  mInitialized = PR_TRUE;
  return NS_OK;
}

NS_IMETHODIMP nsGenericModule::GetClassObject(nsIComponentManager* aCompMgr, REFNSCID aClass,
                                              REFNSIID aIID, void** aResult) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  *aResult = nullptr;
  // Runs before the lookup so that eager factories exist before any class object is handed out.
  // Once it has succeeded, later calls pass straight through.
  nsresult rv = Initialize(aCompMgr);
  if (NS_FAILED(rv)) {
    return rv;
  }
  for (PRUint32 i = 0; i < mComponentCount; ++i) {
    const nsModuleComponentInfo& info = mComponents[i];
    // The first matching record decides; a later one with the same class ID is not reached.
    if (!info.mCID.Equals(aClass)) {
      continue;
    }
    nsIGenericFactory* factory = nullptr;
    rv = NS_NewGenericFactory(&factory, &info);
    if (NS_FAILED(rv)) {
      return rv;
    }
    // The query adds the caller's reference: the count goes from 1 to 2, and back to 1 at the
    // release below. Factories are not cached, so two requests for one class get two separate
    // objects.
    rv = factory->QueryInterface(aIID, aResult);
    factory->Release();  // a failed query destroys the new factory here
    return rv;
  }
  return NS_ERROR_FACTORY_NOT_REGISTERED;
}

NS_IMETHODIMP nsGenericModule::RegisterSelf(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                            const char* aLoaderStr, const char* aType) {
  nsresult rv = NS_OK;
  for (PRUint32 i = 0; i < mComponentCount; ++i) {
    const nsModuleComponentInfo& info = mComponents[i];
    // The component manager is needed only for records with a constructor; a table without any can
    // be registered with a null one, which is passed on to the hooks.
    if (info.mConstructor) {
      if (!aCompMgr) {
        return NS_ERROR_INVALID_POINTER;
      }
      nsIComponentRegistrar* registrar = nullptr;
      rv = aCompMgr->QueryInterface(nsIComponentRegistrar::kIID,
                                    reinterpret_cast<void**>(&registrar));
      if (NS_FAILED(rv)) {
        return rv;
      }
      rv = registrar->RegisterFactoryLocation(info.mCID, info.mDescription, info.mContractID,
                                              aLocation, aLoaderStr, aType);
      registrar->Release();
      if (NS_FAILED(rv)) {
        return rv;
      }
    }
    // The hook runs after its record's location is registered, and also for records without a
    // constructor. The first failure ends the walk, leaving earlier records registered.
    if (info.mRegisterSelfProc) {
      rv = info.mRegisterSelfProc(aCompMgr, aLocation, aLoaderStr, aType, &info);
      if (NS_FAILED(rv)) {
        return rv;
      }
    }
  }
  return NS_OK;
}

NS_IMETHODIMP nsGenericModule::UnregisterSelf(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                              const char* aLoaderStr) {
  for (PRUint32 i = 0; i < mComponentCount; ++i) {
    const nsModuleComponentInfo& info = mComponents[i];
    // The hook runs before the location is removed, the reverse of RegisterSelf. Results are
    // ignored here and below, so one record's failure does not keep the rest from being
    // unregistered.
    if (info.mUnregisterSelfProc) {
      info.mUnregisterSelfProc(aCompMgr, aLocation, aLoaderStr, &info);
    }
    nsIComponentRegistrar* registrar = nullptr;
    if (aCompMgr && NS_SUCCEEDED(aCompMgr->QueryInterface(nsIComponentRegistrar::kIID,
                                                          reinterpret_cast<void**>(&registrar)))) {
      registrar->UnregisterFactoryLocation(info.mCID, aLocation);
      registrar->Release();
    }
  }
  return NS_OK;
}

NS_IMETHODIMP nsGenericModule::CanUnload(nsIComponentManager*, PRBool* aResult) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  *aResult = PR_FALSE;
  return NS_OK;
}

nsresult NS_NewGenericModule2(const nsModuleInfo* aInfo, nsIModule** aResult) {
  if (!aInfo || !aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  // The module copies the fields of aInfo, so that structure may be temporary. The component array
  // is not copied: factories keep pointers into it, so it must outlive them and the module. mCtor
  // does not run yet; it waits for the first GetClassObject.
  auto* module = new (std::nothrow) nsGenericModule(*aInfo);
  if (!module) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  module->AddRef();
  *aResult = module;
  return NS_OK;
}
