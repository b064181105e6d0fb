// Global operator new/delete of the e2e test program, replaced so that tests can count
// the objects a loaded component makes: the component library's own calls of operator
// new resolve to the program's definitions (the program comes first in the dynamic
// linker's global scope), so the counters see every C++ allocation in the process.
#ifndef ZOLVANE_TESTS_E2E_COUNTINGALLOCATOR_H
#define ZOLVANE_TESTS_E2E_COUNTINGALLOCATOR_H

struct AllocationCounts {
  long news;     // successful operator new calls
  long deletes;  // operator delete calls with a non-null pointer
};

// The counts so far (process-wide, atomic).
AllocationCounts CurrentAllocationCounts();

// False when a tool that runs the test (valgrind does) has put its own operator new in
// place of ours, so that the counts do not move. Tests then check results only.
bool AllocationCountingActive();

// The next nothrow operator new of the process yields null, as when memory has run out
// (one shot; later requests succeed). The component's and the glue's objects are made
// with nothrow new. Has no effect where AllocationCountingActive() is false.
void FailNextNothrowNew();
// Disarms a failure that no allocation has taken.
void DisarmNothrowNewFailure();

#endif  // ZOLVANE_TESTS_E2E_COUNTINGALLOCATOR_H
