// NS_Alloc, NS_Realloc, NS_Free over the C library. Contract: nsXPCOM.h. The observer
// point is for the test build of the library (HostObservers.h).
#include "HostObservers.h"
#include "nsXPCOM.h"

#include <cstdlib>

namespace zolvane_host {

std::atomic<const AllocationObserver*> gAllocationObserver{nullptr};

}  // namespace zolvane_host

namespace {

const zolvane_host::AllocationObserver* Observer() {
  return zolvane_host::gAllocationObserver.load(std::memory_order_acquire);
}

bool RefuseRequest(const zolvane_host::AllocationObserver* aObserver) {
  return aObserver && aObserver->refuseRequest();
}

}  // namespace

void* NS_Alloc(PRSize aSize) {
  const zolvane_host::AllocationObserver* observer = Observer();
  if (RefuseRequest(observer)) {
    return nullptr;
  }
  // A zero-byte request still gets a distinct block, so that null always means "out of
  // memory" to the caller.
  void* block = std::malloc(aSize ? aSize : 1);
  if (block && observer) {
    observer->blockAllocated();
  }
  return block;
}

void* NS_Realloc(void* aPtr, PRSize aSize) {
  if (!aPtr) {
    return NS_Alloc(aSize);
  }
  if (aSize == 0) {
    NS_Free(aPtr);
    return nullptr;
  }
  if (RefuseRequest(Observer())) {
    return nullptr;
  }
  // realloc keeps the old block on failure, which is what our contract promises.
  return std::realloc(aPtr, aSize);
}

void NS_Free(void* aPtr) {
  if (aPtr) {
    if (const zolvane_host::AllocationObserver* observer = Observer()) {
      observer->blockReleased(aPtr);
    }
    std::free(aPtr);
  }
}
