// The glue's generic factory and generic module: the objects a component hands the
// host, built from its static nsModuleInfo / nsModuleComponentInfo records.
//
// Components only call NS_NewGenericModule2 and NS_NewGenericFactory (declared in
// nsIGenericFactory.h); the classes are here so that the glue's tests can see them.
//
// Reference counts of both classes are atomic (NSPR), as the host may hold modules and
// factories from several threads. Everything else in them is read-only after
// construction, except the module's one-time initialisation, which a host runs on its
// first GetClassObject from one thread.
#ifndef ZOLVANE_GLUE_NSGENERICFACTORY_H
#define ZOLVANE_GLUE_NSGENERICFACTORY_H

#include "nsIClassInfo.h"
#include "nsIGenericFactory.h"
#include "nsIModule.h"

// One record's class object. Answers nsIGenericFactory, nsIFactory and nsISupports at
// the object's address and nsIClassInfo at its second base.
//
// The record's mClassInfoGlobal slot (when set) receives this factory's nsIClassInfo
// pointer, without a reference, when the record is attached, and null when the factory
// goes or the record is replaced. As in the era's glue, the slot follows the newest
// factory made for the record, and the destruction of any of them clears it.
class NS_COM_GLUE nsGenericFactory final : public nsIGenericFactory, public nsIClassInfo {
 public:
  // With aInfo null the factory has no record until SetComponentInfo.
  explicit nsGenericFactory(const nsModuleComponentInfo* aInfo = nullptr);
  nsGenericFactory(const nsGenericFactory&) = delete;
  nsGenericFactory& operator=(const nsGenericFactory&) = delete;

  // nsISupports
  ZOLVANE_HOST_ENTRY NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD_(nsrefcnt) AddRef() override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD_(nsrefcnt) Release() override;

  // nsIFactory. CreateInstance returns the record's constructor's result unchanged, or
  // NS_ERROR_FACTORY_NOT_REGISTERED when the record has no constructor.
  ZOLVANE_HOST_ENTRY NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID,
                                               void** aResult) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD LockFactory(PRBool aLock) override;  // NS_OK, no effect

  // nsIGenericFactory
  ZOLVANE_HOST_ENTRY NS_IMETHOD SetComponentInfo(const nsModuleComponentInfo* aInfo) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetComponentInfo(const nsModuleComponentInfo** aInfop) override;

  // nsIClassInfo, answered from the record. Null out-pointers: NS_ERROR_INVALID_POINTER,
  // checked first. Without a record, the contract ID, description, class ID, flags and
  // in-place class ID give NS_ERROR_NOT_AVAILABLE (null stored through the pointer
  // out-parameters, the others not written); the interface list, language helper and
  // language answer as for a record without hooks.
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetInterfaces(PRUint32* aCount, nsIID*** aArray) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetHelperForLanguage(PRUint32 aLanguage,
                                                     nsISupports** aHelper) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetContractID(char** aContractID) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetClassDescription(char** aDescription) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetClassID(nsCID** aClassID) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetImplementationLanguage(PRUint32* aLanguage) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetFlags(PRUint32* aFlags) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetClassIDNoAlloc(nsCID* aClassIDNoAlloc) override;

 private:
  ~nsGenericFactory();  // only Release deletes

  PRInt32 mRefCnt = 0;
  const nsModuleComponentInfo* mInfo = nullptr;
};

// The module over one nsModuleInfo (referenced, not copied). Answers nsIModule and
// nsISupports only.
class NS_COM_GLUE nsGenericModule final : public nsIModule {
 public:
  explicit nsGenericModule(const nsModuleInfo& aInfo);
  nsGenericModule(const nsGenericModule&) = delete;
  nsGenericModule& operator=(const nsGenericModule&) = delete;

  ZOLVANE_HOST_ENTRY NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD_(nsrefcnt) AddRef() override;
  ZOLVANE_HOST_ENTRY NS_IMETHOD_(nsrefcnt) Release() override;

  // A new factory for aClass on every call, queried for aIID. The first call
  // initialises the module (module constructor, eager class-info factories). Null
  // aResult: NS_ERROR_INVALID_POINTER; unknown class: NS_ERROR_FACTORY_NOT_REGISTERED.
  ZOLVANE_HOST_ENTRY NS_IMETHOD GetClassObject(nsIComponentManager* aCompMgr, REFNSCID aClass,
                                               REFNSIID aIID, void** aResult) override;
  // RegisterFactoryLocation for each record with a constructor, passing aLocation,
  // aLoaderStr and aType through, then the record's own hook; the first failure stops
  // the walk and is returned.
  ZOLVANE_HOST_ENTRY NS_IMETHOD RegisterSelf(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                             const char* aLoaderStr, const char* aType) override;
  // UnregisterFactoryLocation for each record, after its hook; always NS_OK.
  ZOLVANE_HOST_ENTRY NS_IMETHOD UnregisterSelf(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                               const char* aLoaderStr) override;
  // *aResult = PR_FALSE and NS_OK: a component library is never unloaded. Null
  // aResult: NS_ERROR_INVALID_POINTER.
  ZOLVANE_HOST_ENTRY NS_IMETHOD CanUnload(nsIComponentManager* aCompMgr, PRBool* aResult) override;

 private:
  ~nsGenericModule();

  // A factory made at initialisation for a record without constructor, kept only so
  // that its class info stays reachable through the record's global slot.
  struct KeptFactory {
    nsGenericFactory* factory;
    KeptFactory* next;
  };

  nsresult Initialize(nsIComponentManager* aCompMgr);
  void ReleaseKeptFactories();

  PRInt32 mRefCnt = 0;
  PRBool mInitialized = PR_FALSE;
  PRUint32 mComponentCount;
  const nsModuleComponentInfo* mComponents;
  KeptFactory* mKeptFactories = nullptr;
  nsModuleConstructorProc mCtor;
  nsModuleDestructorProc mDtor;
};

#endif  // ZOLVANE_GLUE_NSGENERICFACTORY_H
