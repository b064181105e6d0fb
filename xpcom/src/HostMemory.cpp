// NS_Alloc, NS_Realloc, NS_Free over the C library, plus the test hooks of
// ZolvaneHostTesting.h. Contracts: nsXPCOM.h and ZolvaneHostTesting.h.
#include "nsXPCOM.h"
#include "ZolvaneHostTesting.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> sLiveBlocks{0};
// Requests left until the armed failure; 0 when nothing is armed.
std::atomic<int> sFailCountdown{0};

// True when this request is the one armed to fail. Lock-free: a countdown that several
// threads race on still fails exactly one request.
bool ShouldFailRequest() {
  int left = sFailCountdown.load(std::memory_order_relaxed);
  while (left > 0) {
    if (sFailCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

}  // namespace

void* NS_Alloc(PRSize aSize) {
  if (ShouldFailRequest()) {
    return nullptr;
  }
  // A zero-byte request still gets a distinct block, so that null always means "out of
  // memory" to the caller.
  void* block = std::malloc(aSize ? aSize : 1);
  if (block) {
    sLiveBlocks.fetch_add(1, std::memory_order_relaxed);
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
  if (ShouldFailRequest()) {
    return nullptr;
  }
  // realloc keeps the old block on failure, which is what our contract promises.
  return std::realloc(aPtr, aSize);
}

void NS_Free(void* aPtr) {
  if (aPtr) {
    sLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(aPtr);
  }
}

void ZolvaneHost_FailAllocAfter(int aCount) {
  sFailCountdown.store(aCount > 0 ? aCount : 0, std::memory_order_relaxed);
}

long ZolvaneHost_LiveAllocations(void) { return sLiveBlocks.load(std::memory_order_relaxed); }
