// A fake component manager for glue tests: one object that is both nsIComponentManager
// and nsIComponentRegistrar (as the era's host object is), recording every registrar
// call and able to fail on request.
#ifndef ZOLVANE_TESTS_GLUE_FAKEHOST_H
#define ZOLVANE_TESTS_GLUE_FAKEHOST_H

#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsIFactory.h"

#include <string>
#include <vector>

struct RegistrarCall {
  std::string method;  // "RegisterFactoryLocation", "UnregisterFactoryLocation", ...
  nsCID cid;
  const char* className;  // pointers as received, so tests can check pass-through
  const char* contractID;
  nsIFile* file;
  const char* loaderStr;
  const char* type;
  nsIFactory* factory;
};

class FakeHost final : public nsIComponentManager, public nsIComponentRegistrar {
 public:
  FakeHost() = default;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
  ~FakeHost() = default;

  std::vector<RegistrarCall> calls;
  nsrefcnt refCount = 1;        // the test's own reference; checked for balance
  bool answerRegistrar = true;  // QI to nsIComponentRegistrar succeeds
  int failRegistrationAt = -1;  // 0-based index of the RegisterFactory* call to fail
  nsresult failWith = NS_ERROR_FACTORY_EXISTS;
  int registrations = 0;

  nsIComponentManager* manager() { return this; }

  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    if (aIID.Equals(nsISupports::kIID) || aIID.Equals(nsIComponentManager::kIID)) {
      *aResult = static_cast<nsIComponentManager*>(this);
    } else if (answerRegistrar && aIID.Equals(nsIComponentRegistrar::kIID)) {
      *aResult = static_cast<nsIComponentRegistrar*>(this);
    } else {
      *aResult = nullptr;
      return NS_NOINTERFACE;
    }
    ++refCount;
    return NS_OK;
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++refCount; }
  NS_IMETHOD_(nsrefcnt) Release() override { return --refCount; }

  // nsIComponentManager: not used by the glue.
  NS_IMETHOD GetClassObject(REFNSCID, REFNSIID, void**) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  NS_IMETHOD GetClassObjectByContractID(const char*, REFNSIID, void**) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  NS_IMETHOD CreateInstance(REFNSCID, nsISupports*, REFNSIID, void**) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  NS_IMETHOD CreateInstanceByContractID(const char*, nsISupports*, REFNSIID, void**) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }

  // nsIComponentRegistrar
  NS_IMETHOD AutoRegister(nsIFile*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD AutoUnregister(nsIFile*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD RegisterFactory(REFNSCID aClass, const char* aClassName, const char* aContractID,
                             nsIFactory* aFactory) override {
    calls.push_back(
        {"RegisterFactory", aClass, aClassName, aContractID, nullptr, nullptr, nullptr, aFactory});
    return registrations++ == failRegistrationAt ? failWith : NS_OK;
  }
  NS_IMETHOD UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) override {
    calls.push_back(
        {"UnregisterFactory", aClass, nullptr, nullptr, nullptr, nullptr, nullptr, aFactory});
    return NS_OK;
  }
  NS_IMETHOD RegisterFactoryLocation(REFNSCID aClass, const char* aClassName,
                                     const char* aContractID, nsIFile* aFile,
                                     const char* aLoaderStr, const char* aType) override {
    calls.push_back({"RegisterFactoryLocation", aClass, aClassName, aContractID, aFile, aLoaderStr,
                     aType, nullptr});
    return registrations++ == failRegistrationAt ? failWith : NS_OK;
  }
  NS_IMETHOD UnregisterFactoryLocation(REFNSCID aClass, nsIFile* aFile) override {
    calls.push_back(
        {"UnregisterFactoryLocation", aClass, nullptr, nullptr, aFile, nullptr, nullptr, nullptr});
    return NS_ERROR_FACTORY_NOT_REGISTERED;  // the glue must ignore this
  }
  NS_IMETHOD IsCIDRegistered(REFNSCID, PRBool*) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD IsContractIDRegistered(const char*, PRBool*) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  NS_IMETHOD EnumerateCIDs(nsISimpleEnumerator**) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD EnumerateContractIDs(nsISimpleEnumerator**) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  NS_IMETHOD CIDToContractID(REFNSCID, char**) override { return NS_ERROR_NOT_IMPLEMENTED; }
  NS_IMETHOD ContractIDToCID(const char*, nsCID**) override { return NS_ERROR_NOT_IMPLEMENTED; }
};

#endif  // ZOLVANE_TESTS_GLUE_FAKEHOST_H
