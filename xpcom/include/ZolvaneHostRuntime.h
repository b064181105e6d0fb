// The host runtime of libxpcom.so: a component manager that loads component libraries
// the way a Gecko 1.9 host does, for our example program, the command-line host and
// the end-to-end tests.
//
// A program goes through these stages:
//
//   ZolvaneHostRuntime* rt = nullptr;
//   ZolvaneHost_CreateRuntime(&rt);                             // 1. start
//   ZolvaneHost_LoadComponentLibrary(rt, "/path/libX.so");      // 2. load and register
//   nsIComponentManager* cm = ZolvaneHost_ComponentManager(rt);
//   cm->CreateInstanceByContractID("@x/y;1", nullptr, IID, &p);  // 3. create
//   ... call p, then p->Release() ...                           // 4. use
//   ZolvaneHost_ShutdownRuntime(rt);                            // 5. shut down
//
// Tests watch the runtime through the test build of this library (xpcom/testing,
// ZolvaneHostTesting.h); this library has no test hooks.
//
// Every failure of the runtime, through the functions below or through the manager's
// interfaces, returns an nsresult and also leaves a human-readable message for
// ZolvaneHost_LastError.
//
// Loading. dlopen(RTLD_NOW | RTLD_LOCAL) of the file, lookup of "NSGetModule", then
// NSGetModule(manager as nsIComponentManager*, a host nsIFile for the file, &module),
// then module->RegisterSelf(manager, file, "abs:" + the file's absolute path,
// "application/x-mozilla-native"). One module per file; a module is kept until
// shutdown and its library is never unloaded once it was registered. A load that fails
// before that point unloads the library again and leaves no registration behind.
//
// Instantiation. On the first use of a class the manager asks the class's module for
// one factory (module->GetClassObject(manager, cid, nsIFactory IID, &f)) and caches it
// for the class; every instance then comes from f->CreateInstance(delegate, iid, out).
//
// Object model. The runtime object is one XPCOM object implementing both
// nsIComponentManager and nsIComponentRegistrar (QueryInterface goes both ways); its
// count is atomic. The runtime itself is not thread-safe: use it from one thread.
#ifndef ZOLVANE_XPCOM_ZOLVANEHOSTRUNTIME_H
#define ZOLVANE_XPCOM_ZOLVANEHOSTRUNTIME_H

#include "nsError.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsIFactory.h"
#include "nsIFile.h"
#include "nsIModule.h"
#include "nscore.h"

#include <cstdio>

// The component type a native library is registered with.
#define ZOLVANE_HOST_NATIVE_TYPE "application/x-mozilla-native"
// The prefix of the location string passed to RegisterSelf: "abs:" + absolute path.
#define ZOLVANE_HOST_LOCATION_PREFIX "abs:"

// Opaque handle of one runtime (one component manager).
struct ZolvaneHostRuntime;

// ---- Life cycle ----

// Makes a runtime and stores it in *aResult. NS_ERROR_INVALID_POINTER for a null
// aResult; NS_ERROR_OUT_OF_MEMORY when it cannot be allocated (*aResult untouched).
XPCOM_API(nsresult) ZolvaneHost_CreateRuntime(ZolvaneHostRuntime** aResult);

// Shuts the runtime down: releases the cached and registered factories, the held files
// and then every module (never unloading a library), and drops the handle's
// reference. Afterwards every manager and registrar operation answers
// NS_ERROR_NOT_INITIALIZED; the object itself is freed when its last reference (held
// by whoever QueryInterface'd it) goes. Null does nothing. The handle is invalid after.
XPCOM_API(void) ZolvaneHost_ShutdownRuntime(ZolvaneHostRuntime* aRuntime);

// The runtime's interfaces, borrowed: no reference is added; valid until shutdown.
XPCOM_API(nsIComponentManager*) ZolvaneHost_ComponentManager(ZolvaneHostRuntime* aRuntime);
XPCOM_API(nsIComponentRegistrar*)
ZolvaneHost_ComponentRegistrar(ZolvaneHostRuntime* aRuntime);

// ---- Component libraries ----

// Loads the component library at aPath and registers its components (see Loading).
// Loading a file that is already loaded registers its components again and returns
// that result. Results and messages (<path> is aPath as given, <absolute> the file's
// resolved absolute path; <name> (0x...) is the result's name and value):
//   NS_OK
//   NS_ERROR_INVALID_POINTER     "no library path given" (aPath is null)
//   NS_ERROR_FILE_NOT_FOUND      "no such file: <path>"
//   NS_ERROR_FAILURE             "cannot access <path>: <reason>" (e.g. permissions)
//   NS_ERROR_FAILURE             "cannot resolve <path>: <reason>"
//   NS_ERROR_FACTORY_NOT_LOADED  "not a loadable library: <path>: <dlerror text>"
//   NS_ERROR_FAILURE             "no NSGetModule in <path>"
//   NS_ERROR_OUT_OF_MEMORY       "out of memory loading <absolute>"
//   NSGetModule's own failure    "NSGetModule of <absolute> failed: <name> (0x...)"
//   NS_ERROR_FAILURE             "NSGetModule of <absolute> returned no module"
//   RegisterSelf's own failure   "registering the components of <absolute> failed: <name>
//                                (0x...)"
//   NS_ERROR_NOT_INITIALIZED     "the runtime is shut down"
XPCOM_API(nsresult)
ZolvaneHost_LoadComponentLibrary(ZolvaneHostRuntime* aRuntime, const char* aPath);

// The module of the loaded library at aPath, AddRef'd into *aResult (the caller
// releases it). NS_ERROR_NOT_AVAILABLE when that file is not loaded (*aResult null).
XPCOM_API(nsresult)
ZolvaneHost_GetModule(ZolvaneHostRuntime* aRuntime, const char* aPath, nsIModule** aResult);

// The host file object that was handed to NSGetModule/RegisterSelf for the loaded
// library at aPath, AddRef'd into *aResult. NS_ERROR_NOT_AVAILABLE when not loaded.
XPCOM_API(nsresult)
ZolvaneHost_GetLibraryFile(ZolvaneHostRuntime* aRuntime, const char* aPath, nsIFile** aResult);

// Calls module->UnregisterSelf(manager, file, location) for the loaded library at aPath
// and returns its result; the module stays loaded. NS_ERROR_NOT_AVAILABLE when not
// loaded.
XPCOM_API(nsresult)
ZolvaneHost_UnregisterComponentLibrary(ZolvaneHostRuntime* aRuntime, const char* aPath);

// ---- Files ----

// A new host file object for aPath (kept as given, not resolved), AddRef'd into
// *aResult. NS_ERROR_INVALID_POINTER for null arguments, NS_ERROR_OUT_OF_MEMORY.
XPCOM_API(nsresult) ZolvaneHost_NewFile(const char* aPath, nsIFile** aResult);

// The path of a host file object; null for null or for a file that is not the host's.
// Valid as long as the caller holds the file.
XPCOM_API(const char*) ZolvaneHost_FilePath(nsIFile* aFile);

// ---- Diagnostics ----

// The message of the runtime's most recent failure; "" before any. Successes leave it
// as it is. Valid until the runtime's next failure or shutdown.
XPCOM_API(const char*) ZolvaneHost_LastError(const ZolvaneHostRuntime* aRuntime);

// The name of a result code ("NS_OK", "NS_ERROR_FAILURE", ...), from the one table of
// codes the platform defines; aliases give their primary name (NS_NOINTERFACE,
// NS_ERROR_INVALID_POINTER, NS_ERROR_INVALID_ARG). Null for a code not in the table.
XPCOM_API(const char*) ZolvaneHost_ResultName(nsresult aResult);

// Length of an ID as text, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", its NUL counted.
constexpr int kZolvaneHostIDTextLength = 39;

// Writes aID into aText as the runtime's messages name it: lowercase hex in braces, its last
// field's bytes in stored order, then a NUL. Header-only: the host library exports nothing for it.
inline void ZolvaneHost_FormatID(const nsID& aID, char (&aText)[kZolvaneHostIDTextLength]) {
  std::snprintf(aText, sizeof aText, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", aID.m0,
                aID.m1, aID.m2, aID.m3[0], aID.m3[1], aID.m3[2], aID.m3[3], aID.m3[4], aID.m3[5],
                aID.m3[6], aID.m3[7]);
}

#endif  // ZOLVANE_XPCOM_ZOLVANEHOSTRUNTIME_H
