// The runtime's loader: opening a component library, NSGetModule, RegisterSelf, and
// taking a failed load back. Contract: ZolvaneHostRuntime.h ("Loading").
#include "HostRuntime.h"

#include "nsError.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

using zolvane_host::Describe;
using zolvane_host::HostFile;
using zolvane_host::LoadedLibrary;
using zolvane_host::Ref;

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
  const nsresult rv = aLibrary.module->RegisterSelf(
      Manager(), aLibrary.file.get(), aLibrary.location.c_str(), ZOLVANE_HOST_NATIVE_TYPE);
  if (NS_FAILED(rv)) {
    return Fail(rv, "registering the components of " + aLibrary.path + " failed: " + Describe(rv));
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
  // Whatever the library's code does to the registry from here on (registering,
  // replacing, unregistering) is taken back if the load fails. The copy holds the
  // references of what was replaced until then.
  zolvane_host::HostRegistry::Tables before = mRegistry.Snapshot();
  std::unique_ptr<LoadedLibrary> opened;  // opened by this load, not yet kept
  LoadedLibrary* loaded = FindLibrary(resolved);
  const nsresult rv = loaded ? RegisterLibrary(*loaded) : OpenAndRegister(aPath, resolved, opened);
  if (NS_SUCCEEDED(rv)) {
    if (opened) {
      mLibraries.push_back(std::move(opened));
    }
    return NS_OK;
  }
  // The tables are whole again before anything of the failed load is released, and all
  // of it is released (factories and module included) before its library is unloaded.
  if (!mShutDown) {
    zolvane_host::HostRegistry::Tables failed = mRegistry.Restore(std::move(before));
  }
  before = {};
  if (opened) {
    opened->module.Reset();
    opened->file.Reset();
    dlclose(opened->handle);
  }
  return rv;
}

nsresult ZolvaneHostRuntime::OpenAndRegister(const char* aPath, const char* aResolved,
                                             std::unique_ptr<LoadedLibrary>& aOpened) {
  auto library = std::make_unique<LoadedLibrary>();
  library->path = aResolved;
  library->location = ZOLVANE_HOST_LOCATION_PREFIX + library->path;
  // Local binding: a component's symbols must not become visible to other libraries.
  // (No RTLD_DEEPBIND: it breaks the sanitizer runtimes' interposition.)
  dlerror();
  library->handle = dlopen(aResolved, RTLD_NOW | RTLD_LOCAL);
  if (!library->handle) {
    const char* reason = dlerror();
    return Fail(NS_ERROR_FACTORY_NOT_LOADED, std::string("not a loadable library: ") + aPath +
                                                 ": " + (reason ? reason : "unknown reason"));
  }
  LoadedLibrary& opened = *library;
  aOpened = std::move(library);  // from here on the caller unloads it on failure
  auto getModule = reinterpret_cast<nsGetModuleProc>(dlsym(opened.handle, "NSGetModule"));
  if (!getModule) {
    return Fail(NS_ERROR_FAILURE, std::string("no NSGetModule in ") + aPath);
  }
  auto* file = new (std::nothrow) HostFile(opened.path);
  if (!file) {
    return Fail(NS_ERROR_OUT_OF_MEMORY, "out of memory loading " + opened.path);
  }
  opened.file = Ref<HostFile>(file);
  nsIModule* module = nullptr;
  const nsresult rv = getModule(Manager(), opened.file.get(), &module);
  if (NS_FAILED(rv)) {
    return Fail(rv, "NSGetModule of " + opened.path + " failed: " + Describe(rv));
  }
  if (!module) {
    return Fail(NS_ERROR_FAILURE, "NSGetModule of " + opened.path + " returned no module");
  }
  opened.module = Ref<nsIModule>::Adopt(module);
  return RegisterLibrary(opened);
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
  const nsresult rv = module->UnregisterSelf(Manager(), file.get(), library->location.c_str());
  if (NS_FAILED(rv)) {
    return Fail(rv,
                "unregistering the components of " + library->path + " failed: " + Describe(rv));
  }
  return rv;
}
