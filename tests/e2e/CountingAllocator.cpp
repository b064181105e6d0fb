/*
 * Backs the global operator new and delete with malloc and free, keeps a process-wide tally of
 * each, and can make one nothrow request fail on demand. The scalar, array, sized and nothrow
 * forms share one pair of helpers, so they all count alike. The tallies only grow, so a test has
 * to compare two readings. Relaxed atomics keep the totals exact across threads but order no other
 * memory.
 */
#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> sNews{0};
std::atomic<long> sDeletes{0};
std::atomic<bool> sFailNextNothrow{false};

void* CountedAlloc(std::size_t aSize) {
  // malloc(0) may return null, which the callers would take for exhausted memory, so a request for
  // 0 bytes asks for 1.
  void* block = std::malloc(aSize ? aSize : 1);
  if (block) {
    sNews.fetch_add(1, std::memory_order_relaxed);
  }
  return block;
}

void CountedFree(void* aBlock) {
  if (aBlock) {
    sDeletes.fetch_add(1, std::memory_order_relaxed);
    std::free(aBlock);
  }
}

}  // namespace

AllocationCounts CurrentAllocationCounts() {
  // These are two separate loads, so the pair is a consistent snapshot only while no other thread
  // allocates or frees.
  return {sNews.load(std::memory_order_relaxed), sDeletes.load(std::memory_order_relaxed)};
}

void FailNextNothrowNew() { sFailNextNothrow.store(true, std::memory_order_relaxed); }

void DisarmNothrowNewFailure() { sFailNextNothrow.store(false, std::memory_order_relaxed); }

bool AllocationCountingActive() {
  const long before = sNews.load(std::memory_order_relaxed);
  // Called through pointers, so that the compiler can neither elide the pair nor inline
  // our definitions into each other (and then take free() for a mismatch).
  using Allocate = void* (*)(std::size_t);
  using Release = void (*)(void*) noexcept;
  const volatile Allocate allocate = static_cast<Allocate>(&::operator new);
  const volatile Release release = static_cast<Release>(&::operator delete);
  // Where counting works, this probe itself adds one to both tallies, so take a baseline after it.
  release(allocate(1));
  return sNews.load(std::memory_order_relaxed) != before;
}

// The replaceable forms the component and the C++ library use; default visibility so
// that they are what every library in the process binds to.
#define E2E_EXPORT __attribute__((visibility("default")))

E2E_EXPORT void* operator new(std::size_t aSize) {
  if (void* block = CountedAlloc(aSize)) {
    return block;
  }
  throw std::bad_alloc();
}
E2E_EXPORT void* operator new[](std::size_t aSize) {
  if (void* block = CountedAlloc(aSize)) {
    return block;
  }
  throw std::bad_alloc();
}
E2E_EXPORT void* operator new(std::size_t aSize, const std::nothrow_t&) noexcept {
  // The exchange reads and clears the flag in one step, so of several racing threads just one gets
  // the null, and that request is not counted.
  if (sFailNextNothrow.exchange(false, std::memory_order_relaxed)) {
    return nullptr;
  }
  return CountedAlloc(aSize);
}
E2E_EXPORT void* operator new[](std::size_t aSize, const std::nothrow_t&) noexcept {
  if (sFailNextNothrow.exchange(false, std::memory_order_relaxed)) {
    return nullptr;
  }
  return CountedAlloc(aSize);
}
E2E_EXPORT void operator delete(void* aBlock) noexcept { CountedFree(aBlock); }
E2E_EXPORT void operator delete[](void* aBlock) noexcept { CountedFree(aBlock); }
E2E_EXPORT void operator delete(void* aBlock, std::size_t) noexcept { CountedFree(aBlock); }
E2E_EXPORT void operator delete[](void* aBlock, std::size_t) noexcept { CountedFree(aBlock); }
E2E_EXPORT void operator delete(void* aBlock, const std::nothrow_t&) noexcept {
  CountedFree(aBlock);
}
E2E_EXPORT void operator delete[](void* aBlock, const std::nothrow_t&) noexcept {
  CountedFree(aBlock);
}
