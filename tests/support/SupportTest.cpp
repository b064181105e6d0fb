// The toolkit itself: a count, an injected failure or an observer that misses a form of
// operator new or delete would let the tests built on it pass over the faults they look for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "support/HostString.h"
#include "support/TestAllocator.h"

namespace {

using ztest::AllocationCounts;
using ztest::AllocationForm;
using ztest::CurrentAllocationCounts;

// Every form, called as a function: a new-expression's pair may be dropped by the compiler.
struct Form {
  const char* name;
  void* (*allocate)(std::size_t);
  void (*release)(void*, std::size_t);
  std::size_t alignment;
};
const Form kForms[] = {
    {"new/delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t) { ::operator delete(p); }, 1},
    {"new[]/sized delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t n) { ::operator delete[](p, n); }, 1},
    {"nothrow new/nothrow delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }, 1},
    {"aligned new/sized aligned delete",
     [](std::size_t n) { return ::operator new (n, std::align_val_t{256}); },
     [](void* p, std::size_t n) { ::operator delete (p, n, std::align_val_t{256}); }, 256},
    {"aligned nothrow new[]/aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{64}, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::align_val_t{64}); }, 64},
};

TEST(TestAllocator, EveryFormIsCountedWhileLiveAndWhenFreed) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const AllocationCounts before = CurrentAllocationCounts();
    void* block = form.allocate(1000);
    const AllocationCounts live = CurrentAllocationCounts();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % form.alignment, 0u);
    EXPECT_EQ(live.allocations, before.allocations + 1);
    EXPECT_EQ(live.liveBlocks, before.liveBlocks + 1);
    EXPECT_GE(live.liveBytes, before.liveBytes + 1000);
    form.release(block, 1000);
    const AllocationCounts after = CurrentAllocationCounts();
    EXPECT_EQ(after.frees, before.frees + 1);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
  }
}

TEST(TestAllocator, TheNthMatchingAllocationFailsOnce) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  // The third request fails; the ones before and after it succeed.
  ztest::FailAllocation(3);
  void* first = ::operator new(8);
  void* second = ::operator new(8, std::nothrow);
  EXPECT_EQ(::operator new(8, std::nothrow), nullptr);
  void* fourth = ::operator new(8, std::nothrow);
  EXPECT_NE(fourth, nullptr);
  EXPECT_TRUE(ztest::DisarmAllocationFailure());
  EXPECT_FALSE(ztest::DisarmAllocationFailure()) << "reported once";
  for (void* block : {first, second, fourth}) {
    ::operator delete(block);
  }

  // A throwing form throws; a disarmed failure never fires.
  ztest::FailAllocation(1);
  EXPECT_THROW(::operator delete[](::operator new[](8)), std::bad_alloc);
  EXPECT_TRUE(ztest::DisarmAllocationFailure());
  ztest::FailAllocation(1);
  EXPECT_FALSE(ztest::DisarmAllocationFailure());
  ::operator delete(::operator new(8));
}

TEST(TestAllocator, AFilterCountsOnlyTheRequestsItNames) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  ztest::FailAllocation(1, {AllocationForm::kNothrow, 24});
  void* throwing = ::operator new(24);                 // not a nothrow form
  void* otherSize = ::operator new(25, std::nothrow);  // not 24 bytes
  EXPECT_NE(otherSize, nullptr);
  const long injected = CurrentAllocationCounts().injectedFailures;
  EXPECT_EQ(::operator new(24, std::nothrow), nullptr);
  EXPECT_EQ(CurrentAllocationCounts().injectedFailures, injected + 1);
  EXPECT_TRUE(ztest::DisarmAllocationFailure());

  ztest::FailAllocation(1, {AllocationForm::kThrowing, 0});
  void* nothrow = ::operator new(24, std::nothrow);
  EXPECT_NE(nothrow, nullptr);
  EXPECT_THROW(::operator delete(::operator new(24)), std::bad_alloc);
  EXPECT_TRUE(ztest::DisarmAllocationFailure());
  for (void* block : {throwing, otherSize, nothrow}) {
    ::operator delete(block);
  }
}

// What the free observer of a later secret search relies on: it sees every freed block, of
// every form, with its bytes intact, before the block goes back to malloc.
const char kMarker[] = "a marker that must be seen";
int sSeen = 0;
const void* sAllocated = nullptr;

void SearchFreedBlock(const void* aBlock, std::size_t aSize) {
  if (aSize >= sizeof kMarker && std::memcmp(aBlock, kMarker, sizeof kMarker) == 0) {
    ++sSeen;
  }
}
void NoteAllocation(const void* aBlock, std::size_t aSize) {
  if (aSize == 777) {  // exactly what was asked for
    sAllocated = aBlock;
  }
}

TEST(TestAllocator, ObserversSeeEveryBlockWithItsBytes) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  sSeen = 0;
  ztest::SetFreeObserver(&SearchFreedBlock);
  ztest::SetAllocationObserver(&NoteAllocation);
  int expected = 0;
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    void* block = form.allocate(777);
    EXPECT_EQ(sAllocated, block);
    std::memcpy(block, kMarker, sizeof kMarker);
    form.release(block, 777);
    EXPECT_EQ(sSeen, ++expected);
  }
  ztest::SetFreeObserver(nullptr);
  ztest::SetAllocationObserver(nullptr);
  void* block = ::operator new(sizeof kMarker);
  std::memcpy(block, kMarker, sizeof kMarker);
  ::operator delete(block);
  EXPECT_EQ(sSeen, expected) << "a removed observer is not called";
}

TEST(HostString, HoldsAndGivesBackEveryByte) {
  const std::string bytes("a\0b\xff", 4);
  ztest::HostString text(bytes);
  EXPECT_EQ(text.Bytes(), bytes);
  EXPECT_EQ(ztest::BytesOf(text.Get()), bytes);
  const ztest::HostString empty;
  EXPECT_EQ(empty.Bytes(), "");
}

}  // namespace
