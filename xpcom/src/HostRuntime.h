// The runtime object behind the ZolvaneHostRuntime handle: one XPCOM object that is the
// component manager and the registrar, and the loader of component libraries. The
// public contract is ZolvaneHostRuntime.h; this header splits the work between
//   HostComponentManager.cpp  identity, instances and factories, shutdown
//   HostRegistrar.cpp         what each registrar call does to the registry
//   HostLoader.cpp            loading and unregistering component libraries
//   HostRuntimeApi.cpp        the exported C functions
//
// Registrar semantics, as this host keeps them:
//   - RegisterFactoryLocation and RegisterFactory record one entry per class ID; a
//     second registration of a class replaces the first (dropping its cached factory).
//   - A contract ID names the class most recently registered under it, whichever call
//     registered it.
//   - RegisterFactory with a null factory only binds the contract ID to an already
//     registered class (taking the class's earlier contract IDs off it); a class that
//     has a factory object already is refused with NS_ERROR_FACTORY_EXISTS.
//   - UnregisterFactoryLocation removes the class when it was registered from that
//     file (same object, or a host file with the same path); UnregisterFactory when it
//     was registered with that factory. Otherwise NS_ERROR_FACTORY_NOT_REGISTERED.
//   - Registered files and factories are held (AddRef'd) until removal or shutdown.
//   - A load that fails leaves the registry as it was before the load, whatever the
//     library registered, replaced or removed meanwhile.
#ifndef ZOLVANE_XPCOM_HOSTRUNTIME_H
#define ZOLVANE_XPCOM_HOSTRUNTIME_H

#include "HostFile.h"
#include "HostObservers.h"
#include "HostRef.h"
#include "HostRegistry.h"
#include "ZolvaneHostRuntime.h"

#include <memory>
#include <string>
#include <vector>

namespace zolvane_host {

struct LoadedLibrary {
  std::string path;  // absolute
  void* handle;      // never dlclose'd once registered
  Ref<nsIModule> module;
  Ref<HostFile> file;
  std::string location;
};

}  // namespace zolvane_host

// The handle type is this class, seen from outside as opaque.
struct ZolvaneHostRuntime final : public nsIComponentManager, public nsIComponentRegistrar {
 public:
  ZolvaneHostRuntime();
  ZolvaneHostRuntime(const ZolvaneHostRuntime&) = delete;
  ZolvaneHostRuntime& operator=(const ZolvaneHostRuntime&) = delete;

  // nsISupports
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override;
  NS_IMETHOD_(nsrefcnt) AddRef() override;
  NS_IMETHOD_(nsrefcnt) Release() override;

  // nsIComponentManager
  NS_IMETHOD GetClassObject(REFNSCID aClass, REFNSIID aIID, void** aResult) override;
  NS_IMETHOD GetClassObjectByContractID(const char* aContractID, REFNSIID aIID,
                                        void** aResult) override;
  NS_IMETHOD CreateInstance(REFNSCID aClass, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult) override;
  NS_IMETHOD CreateInstanceByContractID(const char* aContractID, nsISupports* aDelegate,
                                        REFNSIID aIID, void** aResult) override;

  // nsIComponentRegistrar
  NS_IMETHOD AutoRegister(nsIFile* aSpec) override;
  NS_IMETHOD AutoUnregister(nsIFile* aSpec) override;
  NS_IMETHOD RegisterFactory(REFNSCID aClass, const char* aClassName, const char* aContractID,
                             nsIFactory* aFactory) override;
  NS_IMETHOD UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) override;
  NS_IMETHOD RegisterFactoryLocation(REFNSCID aClass, const char* aClassName,
                                     const char* aContractID, nsIFile* aFile,
                                     const char* aLoaderStr, const char* aType) override;
  NS_IMETHOD UnregisterFactoryLocation(REFNSCID aClass, nsIFile* aFile) override;
  NS_IMETHOD IsCIDRegistered(REFNSCID aClass, PRBool* aResult) override;
  NS_IMETHOD IsContractIDRegistered(const char* aContractID, PRBool* aResult) override;
  NS_IMETHOD EnumerateCIDs(nsISimpleEnumerator** aResult) override;
  NS_IMETHOD EnumerateContractIDs(nsISimpleEnumerator** aResult) override;
  NS_IMETHOD CIDToContractID(REFNSCID aClass, char** aResult) override;
  NS_IMETHOD ContractIDToCID(const char* aContractID, nsCID** aResult) override;

  // ZolvaneHost_LoadComponentLibrary, ZolvaneHost_UnregisterComponentLibrary.
  nsresult Load(const char* aPath);
  nsresult UnregisterLibrary(const char* aPath);
  // The loaded library at aPath (resolved), or null.
  zolvane_host::LoadedLibrary* FindLibrary(const char* aPath);
  // Releases everything the runtime holds; every later operation refuses. Idempotent.
  void Shutdown();

  const std::string& LastError() const { return mLastError; }
  // This runtime's observer (test builds only), or null.
  zolvane_host::RegistrarObserver* Observer() const { return mObserver.get(); }

 private:
  ~ZolvaneHostRuntime();

  nsIComponentManager* Manager() { return this; }
  // Keeps aMessage for ZolvaneHost_LastError and returns aResult.
  nsresult Fail(nsresult aResult, std::string aMessage);
  // What every operation answers once the runtime is shut down.
  nsresult RefuseAfterShutdown();
  // Tells the observer (if any) about a registrar call and returns its result.
  nsresult Notify(const zolvane_host::RegistrarCallView& aCall);

  nsresult ResolveContract(const char* aContractID, nsCID* aClass);
  nsresult GetFactory(const nsCID& aClass, nsIFactory** aFactory);  // borrowed result
  nsresult RegisterLibrary(zolvane_host::LoadedLibrary& aLibrary);
  // Opens aResolved, gets its module and registers it. The library is handed to
  // aOpened as soon as it is open, so that the caller can unload it on failure.
  nsresult OpenAndRegister(const char* aPath, const char* aResolved,
                           std::unique_ptr<zolvane_host::LoadedLibrary>& aOpened);

  PRInt32 mRefCnt = 0;
  bool mShutDown = false;
  std::string mLastError;
  zolvane_host::HostRegistry mRegistry;
  std::vector<std::unique_ptr<zolvane_host::LoadedLibrary>> mLibraries;
  std::unique_ptr<zolvane_host::RegistrarObserver> mObserver;
};

#endif  // ZOLVANE_XPCOM_HOSTRUNTIME_H
