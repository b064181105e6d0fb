// The test binaries' one replacement of the global allocation functions: every form of
// operator new and delete (plain, array, nothrow, sized, aligned) over malloc and free, with
// counts, failure injection and observers. A binary gets it by linking ztest_support, whose
// objects go straight into the executable (an object library), so the replacement is always
// in place and is what every library of the process, the component included, binds to.
//
// Where a tool has put its own allocator in place of ours (valgrind does), nothing below
// moves: counts stay still, failures never fire and observers never run. Tests that depend
// on it ask ReplacedAllocatorActive() and skip themselves, through ZTEST_NEEDS_OWN_ALLOCATOR().
//
// Every function here is safe to call from any thread; the counts are atomic.
#ifndef ZOLVANE_TESTS_SUPPORT_TESTALLOCATOR_H
#define ZOLVANE_TESTS_SUPPORT_TESTALLOCATOR_H

#include <cstddef>

namespace ztest {

// Counts since the process started. A block's bytes are its usable size as malloc reports it:
// at least what was asked for (exactly that under AddressSanitizer).
struct AllocationCounts {
  long allocations;       // blocks handed out by any operator new
  long frees;             // non-null blocks given to any operator delete
  long liveBlocks;        // allocations - frees
  long long liveBytes;    // usable bytes of the live blocks
  long injectedFailures;  // allocations refused by FailAllocation()
};
AllocationCounts CurrentAllocationCounts();

// Which allocations an armed failure counts.
enum class AllocationForm { kAny, kThrowing, kNothrow };
struct FailureFilter {
  AllocationForm form = AllocationForm::kAny;
  std::size_t size = 0;  // only requests of exactly this many bytes; 0: any size
};

// Arms one failure: the aNth allocation from now (aNth >= 1) that passes aFilter fails, as
// when memory has run out. A throwing form then throws std::bad_alloc and a nothrow form
// yields null. One shot: later allocations succeed. Arming again replaces an armed failure.
void FailAllocation(int aNth, FailureFilter aFilter = {});
// Disarms a failure not yet taken; returns true when the armed failure did happen.
bool DisarmAllocationFailure();

// Observers see each block as it is handed out, with the size that was asked for, and before
// it is given back to malloc, with its whole usable size (unsized deletes do not tell the
// asked size; the usable bytes include it). A freed block's bytes are still intact, so an
// observer may search them (for a secret that should have been wiped, say). They run inside
// operator new and delete, on the calling thread: they must not allocate, and must not
// throw. Null removes one.
using BlockObserver = void (*)(const void* aBlock, std::size_t aSize);
void SetAllocationObserver(BlockObserver aObserver);
void SetFreeObserver(BlockObserver aObserver);

// True when the replacement above is what the process calls, for every form the tests use;
// false when a tool that runs the test (valgrind) has replaced the allocator instead. This
// is the one test of that in the tree.
bool ReplacedAllocatorActive();

}  // namespace ztest

// In a test body: skip the test where the replacement is not in place.
#define ZTEST_NEEDS_OWN_ALLOCATOR()                                                  \
  if (!::ztest::ReplacedAllocatorActive()) {                                         \
    GTEST_SKIP() << "the allocator is replaced by the tool running this (valgrind)"; \
  }

#endif  // ZOLVANE_TESTS_SUPPORT_TESTALLOCATOR_H
