// The test build of our host library. A real host has nothing like it; tests of the
// runtime, of the glue and of components use it to watch and disturb the allocator
// that every cross-interface block goes through, and the registrar.
//
// How tests get it: target `xpcom_testing` is a second build of libxpcom.so, from the
// same objects as the product plus these hooks. Its file is also named libxpcom.so and
// it has the product's DT_SONAME, in a folder of its own; a test binary that links it
// (instead of `xpcom`) loads it at start, and a component library that it then loads
// (whose DT_NEEDED is libxpcom.so, as a host would see it) binds to it by that name. A
// binary must link one of the two, never both.
//
// The allocator hooks are process-wide and thread-safe (atomic). They see every block
// obtained through NS_Alloc and NS_Realloc, which includes the buffers of the host's
// own strings (NS_CString*): those are allocated through the same path, so a test can
// also make a string operation run out of memory.
#ifndef ZOLVANE_XPCOM_ZOLVANEHOSTTESTING_H
#define ZOLVANE_XPCOM_ZOLVANEHOSTTESTING_H

#include "ZolvaneHostRuntime.h"
#include "nsID.h"
#include "nscore.h"

// ---- The allocator ----

// Arms a one-shot allocation failure: the aCount-th allocation request from now on
// returns null (1 = the very next one), as if memory had run out; later requests succeed
// again. A request is a call of NS_Alloc, or of NS_Realloc with a non-zero size (a null
// pointer included); NS_Realloc(p, 0) and NS_Free are not requests. A failed NS_Realloc
// keeps the old block, as the allocator's contract says. aCount <= 0 disarms a pending
// failure. A new call replaces any failure still pending.
XPCOM_API(void) ZolvaneHost_FailAllocAfter(int aCount);

// The number of blocks from NS_Alloc/NS_Realloc not yet released through NS_Free or
// NS_Realloc(p, 0): the live objects a component keeps in host memory. Tests compare it
// before and after a piece of work to prove that nothing handed out through the
// allocator leaked (or was freed twice: the count would drop below its starting value).
XPCOM_API(long) ZolvaneHost_LiveAllocations(void);

// Calls aObserver with each block NS_Free (or NS_Realloc to size 0) is about to free, its
// bytes still as they were, and the block's usable size: a test searches them for a secret
// that should have been wiped. The observer runs inside NS_Free, on the freeing thread, and
// must not allocate through NS_Alloc. Null stops it. (A block that NS_Realloc moves is freed
// by the C library without being shown.)
typedef void (*ZolvaneHostFreeObserver)(const void* aBlock, PRSize aSize);
XPCOM_API(void) ZolvaneHost_SetFreeObserver(ZolvaneHostFreeObserver aObserver);

// ---- The registrar's record of calls ----

// clang-format off
enum ZolvaneHostRegistrarMethod : PRUint32 {
  ZOLVANE_HOST_REGISTER_FACTORY_LOCATION   = 1,
  ZOLVANE_HOST_UNREGISTER_FACTORY_LOCATION = 2,
  ZOLVANE_HOST_REGISTER_FACTORY            = 3,
  ZOLVANE_HOST_UNREGISTER_FACTORY          = 4,
};
// clang-format on

// One call the registrar received, as received. The texts are the record's copies (null
// where the caller passed null) and stay valid while the call is held (see below);
// mFile and mFactory are the pointers as passed, for identity checks only (the object
// may be gone).
struct ZolvaneHostRegistrarCall {
  PRUint32 mMethod;  // a ZolvaneHostRegistrarMethod
  nsCID mCID;
  const char* mClassName;   // RegisterFactory*, else null
  const char* mContractID;  // RegisterFactory*, else null
  nsIFile* mFile;           // *FactoryLocation, else null
  const char* mLoaderStr;   // RegisterFactoryLocation, else null
  const char* mType;        // RegisterFactoryLocation, else null
  nsIFactory* mFactory;     // *Factory, else null
  nsresult mResult;         // what the registrar answered
};

// Each runtime records its registrar calls, keeping the newest
// ZOLVANE_HOST_RECORDED_CALLS_MAX of them: a long run drops the oldest ones rather than
// growing without end. The record goes with the runtime object.
#define ZOLVANE_HOST_RECORDED_CALLS_MAX 1024u

// The number of calls held (at most ZOLVANE_HOST_RECORDED_CALLS_MAX); 0 for null.
XPCOM_API(PRUint32) ZolvaneHost_RegistrarCallCount(const ZolvaneHostRuntime* aRuntime);
// Copies held call aIndex (0 = the oldest held) into *aCall. NS_ERROR_INVALID_ARG for an
// index out of range, NS_ERROR_INVALID_POINTER for null arguments.
XPCOM_API(nsresult)
ZolvaneHost_GetRegistrarCall(const ZolvaneHostRuntime* aRuntime, PRUint32 aIndex,
                             ZolvaneHostRegistrarCall* aCall);
// Forgets every held call (their texts go with them). Null does nothing.
XPCOM_API(void) ZolvaneHost_ClearRegistrarCalls(ZolvaneHostRuntime* aRuntime);

#endif  // ZOLVANE_XPCOM_ZOLVANEHOSTTESTING_H
