// The runtime object's nsIComponentRegistrar side: what each call does to the registry.
// Contract: ZolvaneHostRuntime.h; semantics: HostRuntime.h.
#include "HostRuntime.h"

#include "nsError.h"
#include "nsXPCOM.h"

#include <cstring>

using zolvane_host::ClassEntry;
using zolvane_host::ClassHandle;
using zolvane_host::FormatID;
using zolvane_host::HostFile;
using zolvane_host::OptionalText;
using zolvane_host::Ref;
using zolvane_host::RegistrarCallView;
using zolvane_host::RegistrarMethod;

// Carries out the registrar calls on the runtime's class and contract tables. The four calls that
// register or unregister a factory or location fill a RegistrarCallView, change mRegistry, and
// leave through Notify, so an observer sees refused calls as well as successful ones. Entries
// taken out of the tables stay in a local handle until the method returns, because releasing a
// factory or file can run code that calls back into the runtime. The query calls read the same
// tables and report nothing to the observer; AutoRegister and AutoUnregister pass a host file's
// path to the library loader.
nsresult ZolvaneHostRuntime::Notify(const RegistrarCallView& aCall) {
  if (mObserver) {
    mObserver->OnRegistrarCall(aCall);
  }
  return aCall.result;
}

NS_IMETHODIMP ZolvaneHostRuntime::AutoRegister(nsIFile* aSpec) {
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  // Only the host's own file objects carry a path the loader can use, so another nsIFile
  // implementation is turned down instead of being asked for its path.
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
                                                  const char* aContractID, nsIFactory* aFactory) {
  // The initializer is positional: after the contract ID come file, loader string and type, which
  // this call lacks, then the factory and the result. The result starts as NS_OK and is
  // overwritten on failure.
  RegistrarCallView call{RegistrarMethod::kRegisterFactory,
                         aClass,
                         aClassName,
                         aContractID,
                         nullptr,
                         nullptr,
                         nullptr,
                         aFactory,
                         NS_OK};
  if (mShutDown) {
    // Set in the view instead of returning at once, so that the observer also hears of calls made
    // after shutdown.
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Notify(call);
  }
  ClassEntry* existing = mRegistry.FindClass(aClass);
  // Tested before the existing-factory check, so a class that already has a factory can still be
  // given a new contract ID. With a null contract ID too, a known class is left unchanged and the
  // call succeeds.
  if (!aFactory) {
    // Only a contract ID for a class that is there already.
    if (!existing) {
      call.result = Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                         "RegisterFactory without factory for unknown class " + FormatID(aClass));
    } else if (aContractID) {
      // Dropping must come before binding, or the new binding would go as well. A class bound to
      // "a" and "b" that is given "c" ends up with "c" alone.
      mRegistry.DropContractsOf(aClass);
      mRegistry.BindContract(aContractID, aClass);
    }
    return Notify(call);
  }
  // An entry that has no factory yet, such as one recorded by location, does not block the call;
  // it is replaced below.
  if (existing && existing->factory) {
    call.result =
        Fail(NS_ERROR_FACTORY_EXISTS, "class " + FormatID(aClass) + " already has a factory");
    return Notify(call);
  }
  // Keeps the old entry alive until return, so its references are released after the new entry is
  // in place and the observer has been told. The class's earlier contract IDs stay bound here,
  // unlike in RegisterFactoryLocation.
  const ClassHandle replaced = mRegistry.TakeClass(aClass);
  auto entry = std::make_shared<ClassEntry>();
  entry->cid = aClass;
  entry->description = OptionalText(aClassName);
  entry->factory = Ref<nsIFactory>(aFactory);
  mRegistry.AddClass(std::move(entry));
  mRegistry.BindContract(aContractID, aClass);
  return Notify(call);
}

NS_IMETHODIMP ZolvaneHostRuntime::UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) {
  RegistrarCallView call{RegistrarMethod::kUnregisterFactory,
                         aClass,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         aFactory,
                         NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Notify(call);
  }
  ClassEntry* entry = mRegistry.FindClass(aClass);
  // The null test on aFactory matters: an entry recorded by location may hold no factory, and a
  // null argument would otherwise match it. Comparison is by pointer, so a factory cached on first
  // use matches too.
  if (!entry || !aFactory || entry->factory.get() != aFactory) {
    call.result =
        Fail(NS_ERROR_FACTORY_NOT_REGISTERED, "UnregisterFactory: class " + FormatID(aClass) +
                                                  " is not registered with that factory");
    return Notify(call);
  }
  // Holds what may be the last reference to the factory until the contracts are gone as well; a
  // destructor calling back in then finds neither the class nor its contract IDs.
  const ClassHandle removed = mRegistry.TakeClass(aClass);
  mRegistry.DropContractsOf(aClass);
  return Notify(call);
}

NS_IMETHODIMP ZolvaneHostRuntime::RegisterFactoryLocation(REFNSCID aClass, const char* aClassName,
                                                          const char* aContractID, nsIFile* aFile,
                                                          const char* aLoaderStr,
                                                          const char* aType) {
  RegistrarCallView call{RegistrarMethod::kRegisterFactoryLocation,
                         aClass,
                         aClassName,
                         aContractID,
                         aFile,
                         aLoaderStr,
                         aType,
                         nullptr,
                         NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Notify(call);
  }
  // Replaces without asking, even when the old entry has a factory: the cached or registered
  // object leaves with it and is released on return.
  const ClassHandle replaced = mRegistry.TakeClass(aClass);
  if (replaced) {
    // Has to precede BindContract below, which would otherwise lose its new binding. Registering a
    // class under "a" and then again under "b" leaves only "b".
    mRegistry.DropContractsOf(aClass);
  }
  auto entry = std::make_shared<ClassEntry>();
  entry->cid = aClass;
  entry->description = OptionalText(aClassName);
  entry->file = Ref<nsIFile>(aFile);
  // The caller's loader string wins. Without one, a host file at /x/a.so gives the location prefix
  // followed by /x/a.so; with any other file the location is left as it was default-constructed.
  if (aLoaderStr) {
    entry->location = OptionalText(aLoaderStr);
  } else if (HostFile* file = HostFile::From(aFile)) {
    entry->location = OptionalText((ZOLVANE_HOST_LOCATION_PREFIX + file->Path()).c_str());
  }
  entry->type = OptionalText(aType ? aType : ZOLVANE_HOST_NATIVE_TYPE);
  mRegistry.AddClass(std::move(entry));
  mRegistry.BindContract(aContractID, aClass);
  return Notify(call);
}

NS_IMETHODIMP ZolvaneHostRuntime::UnregisterFactoryLocation(REFNSCID aClass, nsIFile* aFile) {
  RegistrarCallView call{RegistrarMethod::kUnregisterFactoryLocation,
                         aClass,
                         nullptr,
                         nullptr,
                         aFile,
                         nullptr,
                         nullptr,
                         nullptr,
                         NS_OK};
  if (mShutDown) {
    call.result = NS_ERROR_NOT_INITIALIZED;
    return Notify(call);
  }
  ClassEntry* entry = mRegistry.FindClass(aClass);
  // A class registered through RegisterFactory has no file, so it cannot be removed here, whatever
  // aFile is.
  if (!entry || !entry->file || !zolvane_host::SamePath(entry->file.get(), aFile)) {
    call.result = Fail(NS_ERROR_FACTORY_NOT_REGISTERED, "UnregisterFactoryLocation: class " +
                                                            FormatID(aClass) +
                                                            " is not registered from that file");
    return Notify(call);
  }
  // Keeps the file and any cached factory referenced until both tables have let go of the class.
  const ClassHandle removed = mRegistry.TakeClass(aClass);
  mRegistry.DropContractsOf(aClass);
  return Notify(call);
}

NS_IMETHODIMP ZolvaneHostRuntime::IsCIDRegistered(REFNSCID aClass, PRBool* aResult) {
  // The pointer is checked before the shutdown state, so a null one gets the same answer in either
  // state. On refusal *aResult is not written.
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "IsCIDRegistered: null result pointer");
  }
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  *aResult = mRegistry.FindClass(aClass) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP ZolvaneHostRuntime::IsContractIDRegistered(const char* aContractID, PRBool* aResult) {
  // The contract ID must be non-null here because FindContract compares it with std::string, which
  // cannot take a null pointer.
  if (!aResult || !aContractID) {
    return Fail(NS_ERROR_INVALID_POINTER, "IsContractIDRegistered: null argument");
  }
  if (mShutDown) {
    return RefuseAfterShutdown();
  }
  *aResult = mRegistry.FindContract(aContractID) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP ZolvaneHostRuntime::EnumerateCIDs(nsISimpleEnumerator** aResult) {
  // The output is cleared on both ways out, so a caller that ignores the error does not use a
  // stale enumerator; a null aResult is tolerated.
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
  // When several contract IDs name the class, this yields the one that stands earliest in the
  // table.
  const std::string* contract = mRegistry.ContractOf(aClass);
  if (!contract) {
    return Fail(NS_ERROR_FACTORY_NOT_REGISTERED,
                "no contract ID is registered for " + FormatID(aClass));
  }
  // The caller owns the copy and gives it back with NS_Free. The extra byte is for the terminator:
  // a contract ID of 4 characters takes 5 bytes.
  auto* copy = static_cast<char*>(NS_Alloc(contract->size() + 1));
  if (!copy) {
    return Fail(NS_ERROR_OUT_OF_MEMORY, "CIDToContractID: out of memory");
  }
  std::memcpy(copy, contract->c_str(), contract->size() + 1);
  *aResult = copy;
  return NS_OK;
}

NS_IMETHODIMP ZolvaneHostRuntime::ContractIDToCID(const char* aContractID, nsCID** aResult) {
  if (!aResult) {
    return Fail(NS_ERROR_INVALID_POINTER, "ContractIDToCID: null result pointer");
  }
  *aResult = nullptr;
  nsCID cid;
  // Resolves into a local first, so a failure leaves *aResult null and nothing to free; the error
  // code is passed on as it is. The block allocated below belongs to the caller.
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
