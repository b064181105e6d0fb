// ObjectWatch over the test toolkit's allocator: its observers record the blocks of
// sizeof(CZolvaneTools) bytes and their release. Single-threaded like the tests; the
// observers allocate nothing.
#include "CZolvaneTools.h"
#include "ComponentTestSupport.h"

namespace {

constexpr int kMaxRecorded = 64;

bool gRecording = false;
int gMade = 0;
int gFreed = 0;
long gAllocationsAtStart = 0;
long gAllocations = 0;
const void* gRecorded[kMaxRecorded];

long AllocationRequests() {
  const ztest::AllocationCounts counts = ztest::CurrentAllocationCounts();
  return counts.allocations + counts.injectedFailures;
}

void RecordObject(const void* aBlock, std::size_t aSize) {
  if (!gRecording || aSize != sizeof(CZolvaneTools)) {
    return;
  }
  for (const void*& slot : gRecorded) {
    if (slot == nullptr) {
      slot = aBlock;
      ++gMade;
      return;
    }
  }
}

void CountObjectFreed(const void* aBlock, std::size_t) {
  for (const void*& slot : gRecorded) {
    if (slot == aBlock) {
      slot = nullptr;
      ++gFreed;
      return;
    }
  }
}

}  // namespace

namespace component_test {

void ObjectWatch::Start() {
  for (const void*& slot : gRecorded) {
    slot = nullptr;
  }
  gMade = gFreed = 0;
  gAllocations = 0;
  ztest::SetAllocationObserver(&RecordObject);
  ztest::SetFreeObserver(&CountObjectFreed);
  gAllocationsAtStart = AllocationRequests();
  gRecording = true;
}
void ObjectWatch::Stop() {
  gRecording = false;
  gAllocations = AllocationRequests() - gAllocationsAtStart;
}
int ObjectWatch::Made() { return gMade; }
int ObjectWatch::Freed() { return gFreed; }
int ObjectWatch::Allocations() { return static_cast<int>(gAllocations); }
void ObjectWatch::FailNextObjectAllocation() {
  ztest::FailAllocation(1, {ztest::AllocationForm::kNothrow, sizeof(CZolvaneTools)});
}

}  // namespace component_test
