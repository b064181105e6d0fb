// ReplacedAllocatorActive(), apart from the replacement itself so that the compiler cannot
// inline the operators into the probe: a tool that redirects their symbols (valgrind) would
// then go unnoticed. The calls go through volatile function pointers for the same reason, and
// because the compiler may drop a new-expression paired with its delete.
#include <cstddef>
#include <new>

#include "support/TestAllocator.h"

namespace ztest {

bool ReplacedAllocatorActive() {
  using Plain = void* (*)(std::size_t);
  using Nothrow = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
  using Aligned = void* (*)(std::size_t, std::align_val_t);
  using Free = void (*)(void*) noexcept;
  using SizedFree = void (*)(void*, std::size_t) noexcept;
  using AlignedFree = void (*)(void*, std::align_val_t) noexcept;
  const volatile Plain plain = static_cast<Plain>(&::operator new);
  const volatile Plain array = static_cast<Plain>(&::operator new[]);
  const volatile Nothrow nothrow = static_cast<Nothrow>(&::operator new);
  const volatile Aligned aligned = static_cast<Aligned>(&::operator new);
  const volatile Free free = static_cast<Free>(&::operator delete);
  const volatile Free arrayFree = static_cast<Free>(&::operator delete[]);
  const volatile SizedFree sizedFree = static_cast<SizedFree>(&::operator delete);
  const volatile AlignedFree alignedFree = static_cast<AlignedFree>(&::operator delete);

  constexpr auto kAlignment = std::align_val_t{64};
  bool all = true;
  auto allocated = [&all](void* aBlock, long aBefore) {
    all = all && CurrentAllocationCounts().allocations == aBefore + 1;
    return aBlock;
  };
  auto freed = [&all](long aBefore) {
    all = all && CurrentAllocationCounts().frees == aBefore + 1;
  };

  void* a = allocated(plain(1), CurrentAllocationCounts().allocations);
  void* b = allocated(array(1), CurrentAllocationCounts().allocations);
  void* c = allocated(nothrow(1, std::nothrow), CurrentAllocationCounts().allocations);
  void* d = allocated(aligned(1, kAlignment), CurrentAllocationCounts().allocations);
  long before = CurrentAllocationCounts().frees;
  free(a);
  freed(before);
  before = CurrentAllocationCounts().frees;
  arrayFree(b);
  freed(before);
  before = CurrentAllocationCounts().frees;
  sizedFree(c, 1);
  freed(before);
  before = CurrentAllocationCounts().frees;
  alignedFree(d, kAlignment);
  freed(before);
  return all;
}

}  // namespace ztest
