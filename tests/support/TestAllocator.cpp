// The replacement allocation functions of every test binary that links ztest_support. They
// are exported (the tree builds with hidden visibility) so that every library in the process
// binds to them, and they sit on malloc and free with no header of their own in front of the
// block: a block that reaches a tool's free (when a tool replaces only some forms) or a
// free() of libstdc++ is still a plain malloc block.
#include "support/TestAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> sAllocations{0};
std::atomic<long> sFrees{0};
std::atomic<long long> sLiveBytes{0};
std::atomic<long> sInjected{0};

// The armed failure: 0 disarmed; n the n-th matching allocation from now fails.
std::atomic<int> sCountdown{0};
std::atomic<bool> sFired{false};
std::atomic<ztest::AllocationForm> sFailForm{ztest::AllocationForm::kAny};
std::atomic<std::size_t> sFailSize{0};

std::atomic<ztest::BlockObserver> sOnAllocate{nullptr};
std::atomic<ztest::BlockObserver> sOnFree{nullptr};

// Takes one step of the armed countdown if this request matches; true when it must fail.
bool InjectFailure(std::size_t aSize, bool aNothrow) {
  if (sCountdown.load(std::memory_order_acquire) == 0) {
    return false;
  }
  const ztest::AllocationForm form = sFailForm.load(std::memory_order_relaxed);
  if ((form == ztest::AllocationForm::kThrowing && aNothrow) ||
      (form == ztest::AllocationForm::kNothrow && !aNothrow)) {
    return false;
  }
  const std::size_t size = sFailSize.load(std::memory_order_relaxed);
  if (size != 0 && size != aSize) {
    return false;
  }
  int left = sCountdown.load(std::memory_order_acquire);
  while (left > 0 && !sCountdown.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 1) {
    return false;
  }
  sFired.store(true, std::memory_order_release);
  sInjected.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Null when memory ran out or a failure was injected; the caller decides to throw.
void* Allocate(std::size_t aSize, std::size_t aAlignment, bool aNothrow) {
  if (InjectFailure(aSize, aNothrow)) {
    return nullptr;
  }
  const std::size_t size = aSize == 0 ? 1 : aSize;
  void* block = nullptr;
  if (aAlignment <= alignof(std::max_align_t)) {
    block = std::malloc(size);
  } else if (posix_memalign(&block, aAlignment, size) != 0) {
    block = nullptr;
  }
  if (block == nullptr) {
    return nullptr;
  }
  const std::size_t usable = malloc_usable_size(block);
  sAllocations.fetch_add(1, std::memory_order_relaxed);
  sLiveBytes.fetch_add(static_cast<long long>(usable), std::memory_order_relaxed);
  if (ztest::BlockObserver observer = sOnAllocate.load(std::memory_order_acquire)) {
    observer(block, aSize);
  }
  return block;
}

void* AllocateOrThrow(std::size_t aSize, std::size_t aAlignment) {
  if (void* block = Allocate(aSize, aAlignment, false)) {
    return block;
  }
  throw std::bad_alloc();
}

void Release(void* aBlock) noexcept {
  if (aBlock == nullptr) {
    return;
  }
  const std::size_t usable = malloc_usable_size(aBlock);
  if (ztest::BlockObserver observer = sOnFree.load(std::memory_order_acquire)) {
    observer(aBlock, usable);
  }
  sFrees.fetch_add(1, std::memory_order_relaxed);
  sLiveBytes.fetch_sub(static_cast<long long>(usable), std::memory_order_relaxed);
  std::free(aBlock);
}

std::size_t AlignmentOf(std::align_val_t aAlignment) {
  return static_cast<std::size_t>(aAlignment);
}

}  // namespace

namespace ztest {

AllocationCounts CurrentAllocationCounts() {
  const long allocations = sAllocations.load(std::memory_order_relaxed);
  const long frees = sFrees.load(std::memory_order_relaxed);
  return {allocations, frees, allocations - frees, sLiveBytes.load(std::memory_order_relaxed),
          sInjected.load(std::memory_order_relaxed)};
}

void FailAllocation(int aNth, FailureFilter aFilter) {
  sCountdown.store(0, std::memory_order_release);
  sFailForm.store(aFilter.form, std::memory_order_relaxed);
  sFailSize.store(aFilter.size, std::memory_order_relaxed);
  sFired.store(false, std::memory_order_relaxed);
  sCountdown.store(aNth > 0 ? aNth : 0, std::memory_order_release);
}

bool DisarmAllocationFailure() {
  sCountdown.store(0, std::memory_order_release);
  return sFired.exchange(false, std::memory_order_acq_rel);
}

void SetAllocationObserver(BlockObserver aObserver) {
  sOnAllocate.store(aObserver, std::memory_order_release);
}

void SetFreeObserver(BlockObserver aObserver) {
  sOnFree.store(aObserver, std::memory_order_release);
}

}  // namespace ztest

#define ZTEST_REPLACEMENT __attribute__((visibility("default")))

ZTEST_REPLACEMENT void* operator new(std::size_t aSize) { return AllocateOrThrow(aSize, 0); }
ZTEST_REPLACEMENT void* operator new[](std::size_t aSize) { return AllocateOrThrow(aSize, 0); }
ZTEST_REPLACEMENT void* operator new(std::size_t aSize, const std::nothrow_t&) noexcept {
  return Allocate(aSize, 0, true);
}
ZTEST_REPLACEMENT void* operator new[](std::size_t aSize, const std::nothrow_t&) noexcept {
  return Allocate(aSize, 0, true);
}
ZTEST_REPLACEMENT void* operator new(std::size_t aSize, std::align_val_t aAlignment) {
  return AllocateOrThrow(aSize, AlignmentOf(aAlignment));
}
ZTEST_REPLACEMENT void* operator new[](std::size_t aSize, std::align_val_t aAlignment) {
  return AllocateOrThrow(aSize, AlignmentOf(aAlignment));
}
ZTEST_REPLACEMENT void* operator new(std::size_t aSize, std::align_val_t aAlignment,
                                     const std::nothrow_t&) noexcept {
  return Allocate(aSize, AlignmentOf(aAlignment), true);
}
ZTEST_REPLACEMENT void* operator new[](std::size_t aSize, std::align_val_t aAlignment,
                                       const std::nothrow_t&) noexcept {
  return Allocate(aSize, AlignmentOf(aAlignment), true);
}

ZTEST_REPLACEMENT void operator delete(void* aBlock) noexcept { Release(aBlock); }
ZTEST_REPLACEMENT void operator delete[](void* aBlock) noexcept { Release(aBlock); }
ZTEST_REPLACEMENT void operator delete(void* aBlock, std::size_t) noexcept { Release(aBlock); }
ZTEST_REPLACEMENT void operator delete[](void* aBlock, std::size_t) noexcept { Release(aBlock); }
ZTEST_REPLACEMENT void operator delete(void* aBlock, const std::nothrow_t&) noexcept {
  Release(aBlock);
}
ZTEST_REPLACEMENT void operator delete[](void* aBlock, const std::nothrow_t&) noexcept {
  Release(aBlock);
}
ZTEST_REPLACEMENT void operator delete(void* aBlock, std::align_val_t) noexcept { Release(aBlock); }
ZTEST_REPLACEMENT void operator delete[](void* aBlock, std::align_val_t) noexcept {
  Release(aBlock);
}
ZTEST_REPLACEMENT void operator delete(void* aBlock, std::size_t, std::align_val_t) noexcept {
  Release(aBlock);
}
ZTEST_REPLACEMENT void operator delete[](void* aBlock, std::size_t, std::align_val_t) noexcept {
  Release(aBlock);
}
ZTEST_REPLACEMENT void operator delete(void* aBlock, std::align_val_t,
                                       const std::nothrow_t&) noexcept {
  Release(aBlock);
}
ZTEST_REPLACEMENT void operator delete[](void* aBlock, std::align_val_t,
                                         const std::nothrow_t&) noexcept {
  Release(aBlock);
}
