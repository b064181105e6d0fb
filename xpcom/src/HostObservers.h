// Where a test build of the host library watches the product code. The product installs
// no observer: every point below is a null check that costs one load. The test library
// (xpcom/testing) is linked from the same objects and installs them when it is loaded.
// None of these names is exported from either library (see the version scripts).
#ifndef ZOLVANE_XPCOM_HOSTOBSERVERS_H
#define ZOLVANE_XPCOM_HOSTOBSERVERS_H

#include "nsID.h"
#include "nsIFactory.h"
#include "nsIFile.h"
#include "nscore.h"

#include <atomic>
#include <memory>

namespace zolvane_host {

// ---- The allocator (HostMemory.cpp) ----

// Called from any thread, so each function must be thread-safe.
struct AllocationObserver {
  // Asked once per allocation request (NS_Alloc; NS_Realloc with a non-zero size); true
  // makes the request fail as if memory had run out.
  bool (*refuseRequest)();
  // A block came into being (NS_Alloc, NS_Realloc of null) or goes (NS_Free, NS_Realloc
  // to size 0): aBlock is told before it is freed, its bytes as they are, so that a test
  // can search them.
  void (*blockAllocated)();
  void (*blockReleased)(const void* aBlock);
};

extern std::atomic<const AllocationObserver*> gAllocationObserver;

// ---- The registrar (HostRegistrar.cpp) ----

enum class RegistrarMethod : PRUint32 {
  kRegisterFactoryLocation = 1,
  kUnregisterFactoryLocation = 2,
  kRegisterFactory = 3,
  kUnregisterFactory = 4,
};

// One registrar call as received, and its answer. Pointers are the caller's and valid
// only during the notification.
struct RegistrarCallView {
  RegistrarMethod method;
  nsCID cid;
  const char* className;
  const char* contractID;
  nsIFile* file;
  const char* loaderStr;
  const char* type;
  nsIFactory* factory;
  nsresult result;
};

// One per runtime, made when the runtime is made, destroyed with it. The runtime is
// single-threaded, so an observer is too.
class RegistrarObserver {
 public:
  virtual ~RegistrarObserver() = default;
  virtual void OnRegistrarCall(const RegistrarCallView& aCall) = 0;
};

// Makes the observer of a new runtime; null (the product) makes none.
extern std::unique_ptr<RegistrarObserver> (*gMakeRegistrarObserver)();

}  // namespace zolvane_host

#endif  // ZOLVANE_XPCOM_HOSTOBSERVERS_H
