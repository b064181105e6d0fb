// The host runtime: component manager, registrar, library loader and host files.
// Contract: ZolvaneHostRuntime.h.
//
// Registrar semantics, as this host keeps them:
//   - RegisterFactoryLocation and RegisterFactory record one entry per class ID; a
//     second registration of a class replaces the first (dropping its cached factory).
//     A contract ID maps to the class most recently registered under it.
//   - RegisterFactory with a null factory only maps the contract ID to an already
//     registered class; a class that has a factory object already is refused with
//     NS_ERROR_FACTORY_EXISTS.
//   - UnregisterFactoryLocation removes the class when it was registered from that
//     file (same object, or a host file with the same path); UnregisterFactory when it
//     was registered with that factory. Otherwise NS_ERROR_FACTORY_NOT_REGISTERED.
//   - Registered files and factories are held (AddRef'd) until removal or shutdown.
#include "ZolvaneHostRuntime.h"

#include "nsError.h"
#include "nsXPCOM.h"

#include <dlfcn.h>
#include <pratom.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Private to this library: lets the runtime recognise its own file objects.
// {5a3c1f0e-7d2b-4e11-9a60-c4b8d3e2f701}
constexpr nsIID kHostFileIID = {
    0x5a3c1f0e, 0x7d2b, 0x4e11, {0x9a, 0x60, 0xc4, 0xb8, 0xd3, 0xe2, 0xf7, 0x01}};

// The host's objects count their references atomically (NSPR). Both return the new
// count. When Release's count reaches 0 it is held at 1 for the destruction the caller
// then does, so references taken and dropped by a destructor cannot destroy twice.
nsrefcnt AtomicAddRef(PRInt32& aCount) {
  return static_cast<nsrefcnt>(PR_AtomicIncrement(&aCount));
}

nsrefcnt AtomicReleaseCount(PRInt32& aCount) {
  const PRInt32 count = PR_AtomicDecrement(&aCount);
  if (count == 0) {
    aCount = 1;
  }
  return static_cast<nsrefcnt>(count);
}

std::string Describe(nsresult aResult) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", aResult);
  const char* name = ZolvaneHost_ResultName(aResult);
  return name ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

std::string FormatID(const nsID& aID) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", aID.m0,
                aID.m1, aID.m2, aID.m3[0], aID.m3[1], aID.m3[2], aID.m3[3], aID.m3[4],
                aID.m3[5], aID.m3[6], aID.m3[7]);
  return text;
}

// A text the caller may have passed as null.
struct OptionalText {
  bool present = false;
  std::string text;

  OptionalText() = default;
  explicit OptionalText(const char* aText) : present(aText != nullptr), text(aText ? aText : "") {}
  const char* get() const { return present ? text.c_str() : nullptr; }
};

class HostFile final : public nsIFile {
 public:
  explicit HostFile(std::string aPath) : mPath(std::move(aPath)) {}
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    if (!aResult) {
      return NS_ERROR_INVALID_POINTER;
    }
    if (aIID.Equals(nsISupports::kIID) || aIID.Equals(kHostFileIID)) {
      AddRef();
      *aResult = static_cast<nsIFile*>(this);
      return NS_OK;
    }
    *aResult = nullptr;
    return NS_NOINTERFACE;
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return AtomicAddRef(mRefCnt); }
  NS_IMETHOD_(nsrefcnt) Release() override {
    const nsrefcnt count = AtomicReleaseCount(mRefCnt);
    if (count == 0) {
      delete this;
    }
    return count;
  }

  const std::string& Path() const { return mPath; }

  // The host file behind aFile, or null; adds no reference.
  static HostFile* From(nsIFile* aFile) {
    void* found = nullptr;
    if (!aFile || NS_FAILED(aFile->QueryInterface(kHostFileIID, &found))) {
      return nullptr;
    }
    auto* file = static_cast<HostFile*>(static_cast<nsIFile*>(found));
    file->Release();  // the caller holds aFile, which keeps it alive
    return file;
  }

 private:
  ~HostFile() = default;

  PRInt32 mRefCnt = 0;
  std::string mPath;
};

// An owning reference to an XPCOM object.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* aObject) : mObject(aObject) {
    if (mObject) {
      mObject->AddRef();
    }
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& aOther) noexcept : mObject(std::exchange(aOther.mObject, nullptr)) {}
  Ref& operator=(Ref&& aOther) noexcept {
    if (this != &aOther) {
      Reset();
      mObject = std::exchange(aOther.mObject, nullptr);
    }
    return *this;
  }
  ~Ref() { Reset(); }

  // Takes over a reference the caller already owns.
  static Ref Adopt(T* aObject) {
    Ref ref;
    ref.mObject = aObject;
    return ref;
  }
  void Reset() {
    if (T* object = std::exchange(mObject, nullptr)) {
      object->Release();
    }
  }
  T* get() const { return mObject; }
  T* operator->() const { return mObject; }
  explicit operator bool() const { return mObject != nullptr; }

 private:
  T* mObject = nullptr;
};

struct ClassEntry {
  nsCID cid;
  OptionalText description;
  Ref<nsIFile> file;        // where it was registered from (RegisterFactoryLocation)
  OptionalText location;
  OptionalText type;
  Ref<nsIFactory> factory;  // registered directly, or cached on first use
  unsigned loadSerial;      // the load during which it was registered; 0 outside loads
};

struct LoadedLibrary {
  std::string path;  // absolute
  void* handle;      // never dlclose'd
  Ref<nsIModule> module;
  Ref<HostFile> file;
  std::string location;
};

struct CallRecord {
  PRUint32 method;
  nsCID cid;
  OptionalText className;
  OptionalText contractID;
  nsIFile* file;
  OptionalText loaderStr;
  OptionalText type;
  nsIFactory* factory;
  nsresult result;
};

bool SamePath(nsIFile* aLeft, nsIFile* aRight) {
  if (aLeft == aRight) {
    return true;
  }
  HostFile* left = HostFile::From(aLeft);
  HostFile* right = HostFile::From(aRight);
  return left && right && left->Path() == right->Path();
}

}  // namespace

// The runtime object. The handle type is this class, seen from outside as opaque.
struct ZolvaneHostRuntime final : public nsIComponentManager, public nsIComponentRegistrar {
 public:
  ZolvaneHostRuntime() = default;
  ZolvaneHostRuntime(const ZolvaneHostRuntime&) = delete;
  ZolvaneHostRuntime& operator=(const ZolvaneHostRuntime&) = delete;

  // nsISupports
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override;
  NS_IMETHOD_(nsrefcnt) AddRef() override { return AtomicAddRef(mRefCnt); }
  NS_IMETHOD_(nsrefcnt) Release() override {
    const nsrefcnt count = AtomicReleaseCount(mRefCnt);
    if (count == 0) {
      delete this;
    }
    return count;
  }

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

  nsresult Load(const char* aPath);
  nsresult UnregisterLibrary(const char* aPath);
  LoadedLibrary* FindLibrary(const char* aPath);
  void Shutdown();

  nsIComponentManager* Manager() { return this; }

  std::string mLastError;
  std::deque<CallRecord> mCalls;

 private:
  ~ZolvaneHostRuntime() { Shutdown(); }

  nsresult Fail(nsresult aResult, std::string aMessage) {
    mLastError = std::move(aMessage);
    return aResult;
  }
  // What every operation answers once the runtime is shut down.
  nsresult RefuseAfterShutdown() {
    return Fail(NS_ERROR_NOT_INITIALIZED, "the runtime is shut down");
  }
  nsresult Record(CallRecord aCall) {
    mCalls.push_back(std::move(aCall));
    return mCalls.back().result;
  }

  ClassEntry* FindClass(const nsCID& aClass);
  const nsCID* FindContract(const char* aContractID) const;
  // Takes the entry out of the tables; the caller releases what it holds, after the
  // tables are consistent again (a factory's destructor may call back).
  std::unique_ptr<ClassEntry> TakeClass(const nsCID& aClass);
  void DropContractsOf(const nsCID& aClass);
  // Points aContractID (when not null) at aClass, replacing whatever it named before.
  void BindContract(const char* aContractID, const nsCID& aClass);
  void RemoveRegistrationsOfLoad(unsigned aSerial);
  nsresult ResolveContract(const char* aContractID, nsCID* aClass);
  nsresult GetFactory(const nsCID& aClass, nsIFactory** aFactory);  // borrowed result
  nsresult RegisterLibrary(LoadedLibrary& aLibrary);

  PRInt32 mRefCnt = 0;
  bool mShutDown = false;
  unsigned mLoadSerial = 0;    // serial of the load in progress, 0 when none
  unsigned mLastSerial = 0;
  std::vector<std::unique_ptr<ClassEntry>> mClasses;
  std::vector<std::pair<std::string, nsCID>> mContracts;
  std::vector<std::unique_ptr<LoadedLibrary>> mLibraries;
};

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

ClassEntry* ZolvaneHostRuntime::FindClass(const nsCID& aClass) {
  for (auto& entry : mClasses) {
    if (entry->cid.Equals(aClass)) {
      return entry.get();
    }
  }
  return nullptr;
}

const nsCID* ZolvaneHostRuntime::FindContract(const char* aContractID) const {
  for (const auto& mapping : mContracts) {
    if (mapping.first == aContractID) {
      return &mapping.second;
    }
  }
  return nullptr;
}

std::unique_ptr<ClassEntry> ZolvaneHostRuntime::TakeClass(const nsCID& aClass) {
  for (auto it = mClasses.begin(); it != mClasses.end(); ++it) {
    if ((*it)->cid.Equals(aClass)) {
      std::unique_ptr<ClassEntry> entry = std::move(*it);
      mClasses.erase(it);
      return entry;
    }
  }
  return nullptr;
}

void ZolvaneHostRuntime::BindContract(const char* aContractID, const nsCID& aClass) {
  if (!aContractID) {
    return;
  }
  for (auto it = mContracts.begin(); it != mContracts.end();) {
    it = it->first == aContractID ? mContracts.erase(it) : it + 1;
  }
  mContracts.emplace_back(aContractID, aClass);
}

void ZolvaneHostRuntime::DropContractsOf(const nsCID& aClass) {
  for (auto it = mContracts.begin(); it != mContracts.end();) {
    it = it->second.Equals(aClass) ? mContracts.erase(it) : it + 1;
  }
}

void ZolvaneHostRuntime::RemoveRegistrationsOfLoad(unsigned aSerial) {
  std::vector<std::unique_ptr<ClassEntry>> removed;
  for (auto it = mClasses.begin(); it != mClasses.end();) {
    if ((*it)->loadSerial == aSerial) {
      removed.push_back(std::move(*it));
      it = mClasses.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& entry : removed) {
    DropContractsOf(entry->cid);
  }
  // `removed` releases the entries' factories and files here.
}

nsresult ZolvaneHostRuntime::ResolveContract(const char* aContractID, nsCID* aClass) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  if (!aContractID) {
    return Fail(NS_ERROR_INVALID_POINTER, "no contract ID given");
  }
  const nsCID* cid = FindContract(aContractID);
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
  ClassEntry* entry = FindClass(aClass);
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
    return Fail(rv, "the module of " + library->path + " gave no factory for " +
                        FormatID(cid) + ": " + Describe(rv));
  }
  Ref<nsIFactory> factory = Ref<nsIFactory>::Adopt(static_cast<nsIFactory*>(raw));
  if (!factory) {
    return Fail(NS_ERROR_UNEXPECTED, "the module of " + library->path +
                                         " reported success but gave no factory for " +
                                         FormatID(cid));
  }
  entry = FindClass(cid);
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

NS_IMETHODIMP ZolvaneHostRuntime::GetClassObject(REFNSCID aClass, REFNSIID aIID,
                                                 void** aResult) {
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
    return Fail(qi, "the factory of " + FormatID(aClass) + " has no interface " +
                        FormatID(aIID));
  }
  return qi;
}

NS_IMETHODIMP ZolvaneHostRuntime::GetClassObjectByContractID(const char* aContractID,
                                                             REFNSIID aIID, void** aResult) {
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
    return Fail(NS_ERROR_UNEXPECTED, "the factory of " + FormatID(aClass) +
                                         " reported success but made no object");
  }
  return rv;
}

NS_IMETHODIMP ZolvaneHostRuntime::CreateInstanceByContractID(const char* aContractID,
                                                             nsISupports* aDelegate,
                                                             REFNSIID aIID, void** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "CreateInstanceByContractID: null result pointer");
  }
  *aResult = nullptr;
  nsCID cid;
  const nsresult rv = ResolveContract(aContractID, &cid);
  return NS_FAILED(rv) ? rv : CreateInstance(cid, aDelegate, aIID, aResult);
}

NS_IMETHODIMP ZolvaneHostRuntime::AutoRegister(nsIFile* aSpec) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  HostFile* file = HostFile::From(aSpec);
  if (!file) {
    return Fail(NS_ERROR_NOT_IMPLEMENTED, "AutoRegister takes only a host file of a library");
  }
  return Load(file->Path().c_str());
}

NS_IMETHODIMP ZolvaneHostRuntime::AutoUnregister(nsIFile* aSpec) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  HostFile* file = HostFile::From(aSpec);
  if (!file) {
    return Fail(NS_ERROR_NOT_IMPLEMENTED, "AutoUnregister takes only a host file of a library");
  }
  return UnregisterLibrary(file->Path().c_str());
}

NS_IMETHODIMP ZolvaneHostRuntime::RegisterFactory(REFNSCID aClass, const char* aClassName,
                                                  const char* aContractID,
                                                  nsIFactory* aFactory) {
  CallRecord call{ZOLVANE_HOST_REGISTER_FACTORY, aClass, OptionalText(aClassName),
                  OptionalText(aContractID), nullptr, OptionalText(), OptionalText(),
                  aFactory, NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Record(std::move(call));
  }
  ClassEntry* existing = FindClass(aClass);
  if (!aFactory) {
    // Only a contract ID for a class that is there already.
    if (!existing) {
      call.result = Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                         "RegisterFactory without factory for unknown class " +
                             FormatID(aClass));
    } else if (aContractID) {
      DropContractsOf(aClass);
      mContracts.emplace_back(aContractID, aClass);
    }
    return Record(std::move(call));
  }
  if (existing && existing->factory) {
    call.result = Fail(NS_ERROR_FACTORY_EXISTS,
                       "class " + FormatID(aClass) + " already has a factory");
    return Record(std::move(call));
  }
  std::unique_ptr<ClassEntry> replaced = TakeClass(aClass);
  auto entry = std::make_unique<ClassEntry>();
  entry->cid = aClass;
  entry->description = OptionalText(aClassName);
  entry->factory = Ref<nsIFactory>(aFactory);
  entry->loadSerial = mLoadSerial;
  mClasses.push_back(std::move(entry));
  BindContract(aContractID, aClass);
  return Record(std::move(call));
}

NS_IMETHODIMP ZolvaneHostRuntime::UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) {
  CallRecord call{ZOLVANE_HOST_UNREGISTER_FACTORY, aClass, OptionalText(), OptionalText(),
                  nullptr, OptionalText(), OptionalText(), aFactory, NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Record(std::move(call));
  }
  ClassEntry* entry = FindClass(aClass);
  if (!entry || !aFactory || entry->factory.get() != aFactory) {
    call.result = Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                       "UnregisterFactory: class " + FormatID(aClass) +
                           " is not registered with that factory");
    return Record(std::move(call));
  }
  std::unique_ptr<ClassEntry> removed = TakeClass(aClass);
  DropContractsOf(aClass);
  return Record(std::move(call));
}

NS_IMETHODIMP ZolvaneHostRuntime::RegisterFactoryLocation(REFNSCID aClass,
                                                          const char* aClassName,
                                                          const char* aContractID,
                                                          nsIFile* aFile,
                                                          const char* aLoaderStr,
                                                          const char* aType) {
  CallRecord call{ZOLVANE_HOST_REGISTER_FACTORY_LOCATION, aClass, OptionalText(aClassName),
                  OptionalText(aContractID), aFile, OptionalText(aLoaderStr),
                  OptionalText(aType), nullptr, NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Record(std::move(call));
  }
  std::unique_ptr<ClassEntry> replaced = TakeClass(aClass);
  if (replaced) {
    DropContractsOf(aClass);
  }
  auto entry = std::make_unique<ClassEntry>();
  entry->cid = aClass;
  entry->description = OptionalText(aClassName);
  entry->file = Ref<nsIFile>(aFile);
  if (aLoaderStr) {
    entry->location = OptionalText(aLoaderStr);
  } else if (HostFile* file = HostFile::From(aFile)) {
    entry->location = OptionalText((ZOLVANE_HOST_LOCATION_PREFIX + file->Path()).c_str());
  }
  entry->type = OptionalText(aType ? aType : ZOLVANE_HOST_NATIVE_TYPE);
  entry->loadSerial = mLoadSerial;
  mClasses.push_back(std::move(entry));
  BindContract(aContractID, aClass);
  return Record(std::move(call));
}

NS_IMETHODIMP ZolvaneHostRuntime::UnregisterFactoryLocation(REFNSCID aClass, nsIFile* aFile) {
  CallRecord call{ZOLVANE_HOST_UNREGISTER_FACTORY_LOCATION, aClass, OptionalText(),
                  OptionalText(), aFile, OptionalText(), OptionalText(), nullptr, NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Record(std::move(call));
  }
  ClassEntry* entry = FindClass(aClass);
  if (!entry || !entry->file || !SamePath(entry->file.get(), aFile)) {
    call.result = Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                       "UnregisterFactoryLocation: class " + FormatID(aClass) +
                           " is not registered from that file");
    return Record(std::move(call));
  }
  std::unique_ptr<ClassEntry> removed = TakeClass(aClass);
  DropContractsOf(aClass);
  return Record(std::move(call));
}

NS_IMETHODIMP ZolvaneHostRuntime::IsCIDRegistered(REFNSCID aClass, PRBool* aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "IsCIDRegistered: null result pointer");
  }
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  *aResult = FindClass(aClass) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP ZolvaneHostRuntime::IsContractIDRegistered(const char* aContractID,
                                                         PRBool* aResult) {
  if (!aResult || !aContractID) {
    return Fail(NS_ERROR_INVALID_POINTER, "IsContractIDRegistered: null argument");
  }
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  *aResult = FindContract(aContractID) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP ZolvaneHostRuntime::EnumerateCIDs(nsISimpleEnumerator** aResult) {
  if (aResult) {
    *aResult = nullptr;
  }
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  return Fail(NS_ERROR_NOT_IMPLEMENTED, "EnumerateCIDs is not offered by this host");
}

NS_IMETHODIMP ZolvaneHostRuntime::EnumerateContractIDs(nsISimpleEnumerator** aResult) {
  if (aResult) {
    *aResult = nullptr;
  }
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  return Fail(NS_ERROR_NOT_IMPLEMENTED, "EnumerateContractIDs is not offered by this host");
}

NS_IMETHODIMP ZolvaneHostRuntime::CIDToContractID(REFNSCID aClass, char** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "CIDToContractID: null result pointer");
  }
  *aResult = nullptr;
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  for (const auto& mapping : mContracts) {
    if (mapping.second.Equals(aClass)) {
      auto* copy = static_cast<char*>(NS_Alloc(mapping.first.size() + 1));
      if (!copy) {
        return Fail(NS_ERROR_OUT_OF_MEMORY, "CIDToContractID: out of memory");
      }
      std::memcpy(copy, mapping.first.c_str(), mapping.first.size() + 1);
      *aResult = copy;
      return NS_OK;
    }
  }
  return Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
              "no contract ID is registered for " + FormatID(aClass));
}

NS_IMETHODIMP ZolvaneHostRuntime::ContractIDToCID(const char* aContractID, nsCID** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "ContractIDToCID: null result pointer");
  }
  *aResult = nullptr;
  nsCID cid;
  const nsresult rv = ResolveContract(aContractID, &cid);
  if (NS_FAILED(rv)) {
    return rv;
  }
  auto* copy = static_cast<nsCID*>(NS_Alloc(sizeof(nsCID)));
  if (!copy) {
    return Fail(NS_ERROR_OUT_OF_MEMORY, "ContractIDToCID: out of memory");
  }
  *copy = cid;
  *aResult = copy;
  return NS_OK;
}

LoadedLibrary* ZolvaneHostRuntime::FindLibrary(const char* aPath) {
  if (!aPath) {
    return nullptr;
  }
  char resolved[PATH_MAX];
  const std::string path = realpath(aPath, resolved) ? resolved : aPath;
  for (auto& library : mLibraries) {
    if (library->path == path) {
      return library.get();
    }
  }
  return nullptr;
}

nsresult ZolvaneHostRuntime::RegisterLibrary(LoadedLibrary& aLibrary) {
  const nsresult rv =
      aLibrary.module->RegisterSelf(Manager(), aLibrary.file.get(), aLibrary.location.c_str(),
                                    ZOLVANE_HOST_NATIVE_TYPE);
  if (NS_FAILED(rv)) {
    return Fail(rv, "registering the components of " + aLibrary.path + " failed: " +
                        Describe(rv));
  }
  return rv;
}

nsresult ZolvaneHostRuntime::Load(const char* aPath) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  if (!aPath) {
    return Fail(NS_ERROR_INVALID_POINTER, "no library path given");
  }
  struct stat info;
  if (stat(aPath, &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return Fail(NS_ERROR_FILE_NOT_FOUND, std::string("no such file: ") + aPath);
    }
    return Fail(NS_ERROR_FAILURE,
                std::string("cannot access ") + aPath + ": " + std::strerror(error));
  }
  char resolved[PATH_MAX];
  if (!realpath(aPath, resolved)) {
    const int error = errno;
    return Fail(NS_ERROR_FAILURE,
                std::string("cannot resolve ") + aPath + ": " + std::strerror(error));
  }
  if (LoadedLibrary* loaded = FindLibrary(resolved)) {
    return RegisterLibrary(*loaded);
  }

  auto library = std::make_unique<LoadedLibrary>();
  library->path = resolved;
  library->location = ZOLVANE_HOST_LOCATION_PREFIX + library->path;
  // Local binding: a component's symbols must not become visible to other libraries.
  // (No RTLD_DEEPBIND: it breaks the sanitizer runtimes' interposition.)
  dlerror();
  library->handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (!library->handle) {
    const char* reason = dlerror();
    return Fail(NS_ERROR_FACTORY_NOT_LOADED, std::string("not a loadable library: ") + aPath +
                                                 ": " + (reason ? reason : "unknown reason"));
  }
  auto getModule = reinterpret_cast<nsGetModuleProc>(dlsym(library->handle, "NSGetModule"));
  if (!getModule) {
    dlclose(library->handle);
    return Fail(NS_ERROR_FAILURE, std::string("no NSGetModule in ") + aPath);
  }
  auto* file = new (std::nothrow) HostFile(library->path);
  if (!file) {
    dlclose(library->handle);
    return Fail(NS_ERROR_OUT_OF_MEMORY, "out of memory loading " + library->path);
  }
  library->file = Ref<HostFile>(file);

  // Everything the library registers from here on belongs to this attempt, so that a
  // failure can take it back before the library's code goes away.
  const unsigned serial = ++mLastSerial;
  mLoadSerial = serial;
  nsIModule* module = nullptr;
  nsresult rv = getModule(Manager(), library->file.get(), &module);
  if (NS_FAILED(rv)) {
    Fail(rv, "NSGetModule of " + library->path + " failed: " + Describe(rv));
  } else if (!module) {
    rv = Fail(NS_ERROR_FAILURE, "NSGetModule of " + library->path + " returned no module");
  } else {
    library->module = Ref<nsIModule>::Adopt(module);
    rv = RegisterLibrary(*library);
  }
  mLoadSerial = 0;
  if (NS_FAILED(rv)) {
    RemoveRegistrationsOfLoad(serial);
    library->module.Reset();
    library->file.Reset();
    dlclose(library->handle);
    return rv;
  }
  mLibraries.push_back(std::move(library));
  return NS_OK;
}

nsresult ZolvaneHostRuntime::UnregisterLibrary(const char* aPath) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  LoadedLibrary* library = FindLibrary(aPath);
  if (!library) {
    return Fail(NS_ERROR_NOT_AVAILABLE,
                std::string("not a loaded library: ") + (aPath ? aPath : "(null)"));
  }
  Ref<nsIModule> module(library->module.get());
  Ref<HostFile> file(library->file.get());
  const nsresult rv =
      module->UnregisterSelf(Manager(), file.get(), library->location.c_str());
  if (NS_FAILED(rv)) {
    return Fail(rv, "unregistering the components of " + library->path + " failed: " +
                        Describe(rv));
  }
  return rv;
}

void ZolvaneHostRuntime::Shutdown() {
  if (mShutDown) {
    return;
  }
  mShutDown = true;
  // Move everything out first: releasing a factory or module runs component code,
  // which may call back into the (now shut down) registrar.
  std::vector<std::unique_ptr<ClassEntry>> classes = std::move(mClasses);
  mClasses.clear();
  mContracts.clear();
  std::vector<std::unique_ptr<LoadedLibrary>> libraries = std::move(mLibraries);
  mLibraries.clear();
  classes.clear();  // factories and registered files first...
  while (!libraries.empty()) {
    libraries.back()->module.Reset();  // ...then the modules, newest first
    libraries.pop_back();               // the library itself stays loaded
  }
}

// ---- The exported C functions ----

nsresult ZolvaneHost_CreateRuntime(ZolvaneHostRuntime** aResult) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  auto* runtime = new (std::nothrow) ZolvaneHostRuntime;
  if (!runtime) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  runtime->AddRef();
  *aResult = runtime;
  return NS_OK;
}

void ZolvaneHost_ShutdownRuntime(ZolvaneHostRuntime* aRuntime) {
  if (aRuntime) {
    aRuntime->Shutdown();
    aRuntime->Release();
  }
}

nsIComponentManager* ZolvaneHost_ComponentManager(ZolvaneHostRuntime* aRuntime) {
  return aRuntime;
}

nsIComponentRegistrar* ZolvaneHost_ComponentRegistrar(ZolvaneHostRuntime* aRuntime) {
  return aRuntime;
}

nsresult ZolvaneHost_LoadComponentLibrary(ZolvaneHostRuntime* aRuntime, const char* aPath) {
  return aRuntime ? aRuntime->Load(aPath) : NS_ERROR_INVALID_POINTER;
}

namespace {

// One object a loaded library holds (its module or its file), AddRef'd into *aResult.
template <class Result, class Held>
nsresult HandOutOfLibrary(ZolvaneHostRuntime* aRuntime, const char* aPath,
                          Ref<Held> LoadedLibrary::*aHeld, Result** aResult) {
  if (!aRuntime || !aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  *aResult = nullptr;
  LoadedLibrary* library = aRuntime->FindLibrary(aPath);
  if (!library) {
    return NS_ERROR_NOT_AVAILABLE;
  }
  Held* held = (library->*aHeld).get();
  held->AddRef();
  *aResult = held;
  return NS_OK;
}

}  // namespace

nsresult ZolvaneHost_GetModule(ZolvaneHostRuntime* aRuntime, const char* aPath,
                               nsIModule** aResult) {
  return HandOutOfLibrary(aRuntime, aPath, &LoadedLibrary::module, aResult);
}

nsresult ZolvaneHost_GetLibraryFile(ZolvaneHostRuntime* aRuntime, const char* aPath,
                                    nsIFile** aResult) {
  return HandOutOfLibrary(aRuntime, aPath, &LoadedLibrary::file, aResult);
}

nsresult ZolvaneHost_UnregisterComponentLibrary(ZolvaneHostRuntime* aRuntime,
                                                const char* aPath) {
  return aRuntime ? aRuntime->UnregisterLibrary(aPath) : NS_ERROR_INVALID_POINTER;
}

nsresult ZolvaneHost_NewFile(const char* aPath, nsIFile** aResult) {
  if (!aPath || !aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  auto* file = new (std::nothrow) HostFile(aPath);
  if (!file) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  file->AddRef();
  *aResult = file;
  return NS_OK;
}

const char* ZolvaneHost_FilePath(nsIFile* aFile) {
  HostFile* file = HostFile::From(aFile);
  return file ? file->Path().c_str() : nullptr;
}

const char* ZolvaneHost_LastError(const ZolvaneHostRuntime* aRuntime) {
  return aRuntime ? aRuntime->mLastError.c_str() : "";
}

PRUint32 ZolvaneHost_RegistrarCallCount(const ZolvaneHostRuntime* aRuntime) {
  return aRuntime ? static_cast<PRUint32>(aRuntime->mCalls.size()) : 0;
}

nsresult ZolvaneHost_GetRegistrarCall(const ZolvaneHostRuntime* aRuntime, PRUint32 aIndex,
                                      ZolvaneHostRegistrarCall* aCall) {
  if (!aRuntime || !aCall) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (aIndex >= aRuntime->mCalls.size()) {
    return NS_ERROR_INVALID_ARG;
  }
  const CallRecord& call = aRuntime->mCalls[aIndex];
  *aCall = ZolvaneHostRegistrarCall{call.method,         call.cid,         call.className.get(),
                                    call.contractID.get(), call.file,       call.loaderStr.get(),
                                    call.type.get(),     call.factory,     call.result};
  return NS_OK;
}
