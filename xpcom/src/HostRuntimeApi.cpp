// The exported C functions of the host runtime. Contract: ZolvaneHostRuntime.h.
#include "HostRuntime.h"

#include "nsError.h"

#include <new>

using zolvane_host::HostFile;
using zolvane_host::LoadedLibrary;
using zolvane_host::Ref;

// Wraps the runtime object in plain C functions that check the handle or result pointer where
// needed and forward to its methods. Creation hands the caller one reference, taken here because
// the count starts at 0, and ZolvaneHost_ShutdownRuntime gives it back. Modules and files are
// handed out with a reference the caller must release; the manager, the registrar and returned
// strings are only borrowed.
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
    // Shutdown comes first because others may still hold references: the object can outlive this
    // Release, and must by then refuse work.
    aRuntime->Shutdown();
    aRuntime->Release();
  }
}

// No reference is added, so the pointer is good only as long as the runtime is.
nsIComponentManager* ZolvaneHost_ComponentManager(ZolvaneHostRuntime* aRuntime) { return aRuntime; }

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
  // aHeld selects the member, module or file, so both exported getters share this lookup and its
  // error codes.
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

nsresult ZolvaneHost_UnregisterComponentLibrary(ZolvaneHostRuntime* aRuntime, const char* aPath) {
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
  // Points into the runtime's own string, so copy it before another call can record a new message.
  return aRuntime ? aRuntime->LastError().c_str() : "";
}
