// The host allocator and its test hooks.
#include "ZolvaneHostTesting.h"
#include "nsXPCOM.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The allocation hook takes no runtime and stays armed between tests, so every test here must hand
// it back disarmed.
class HostMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { ZolvaneHost_FailAllocAfter(0); }
};

TEST_F(HostMemoryTest, AllocAndFreeAreCounted) {
  // The live count belongs to the whole process, so the checks compare with this starting value
  // and not with zero.
  const long before = ZolvaneHost_LiveAllocations();
  void* a = NS_Alloc(16);
  void* zero = NS_Alloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(zero, nullptr) << "a zero-byte block is still a block, so null only means OOM";
  EXPECT_NE(a, zero);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before + 2);
  NS_Free(a);
  NS_Free(zero);
  NS_Free(nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before);
}

TEST_F(HostMemoryTest, ReallocFollowsItsContract) {
  const long before = ZolvaneHost_LiveAllocations();
  auto* p = static_cast<char*>(NS_Realloc(nullptr, 4));  // null pointer: an allocation
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before + 1);
  std::memcpy(p, "abcd", 4);
  p = static_cast<char*>(NS_Realloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  p = static_cast<char*>(NS_Realloc(p, 2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "ab", 2), 0);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before + 1);

  // A failed resize keeps the old block and its content.
  ZolvaneHost_FailAllocAfter(1);
  // Armed with 1, the very next request fails. The result is compared and not stored in p, since a
  // null there would lose the block that is still live.
  EXPECT_EQ(NS_Realloc(p, 100), nullptr);
  EXPECT_EQ(std::memcmp(p, "ab", 2), 0);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before + 1);

  // Null is also the result of a successful free, so only the live count, back at its start, tells
  // this from the failure above.
  EXPECT_EQ(NS_Realloc(p, 0), nullptr);  // size 0 frees
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before);
}

TEST_F(HostMemoryTest, FailureHitsExactlyTheArmedRequest) {
  ZolvaneHost_FailAllocAfter(3);
  void* first = NS_Alloc(8);
  // A resize of null counts as a request too: this is number 2, so the NS_Alloc after it is number
  // 3 and fails.
  void* second = NS_Realloc(nullptr, 8);
  void* third = NS_Alloc(8);
  void* fourth = NS_Alloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr) << "the failure is one-shot";
  NS_Free(first);
  NS_Free(second);
  NS_Free(fourth);

  ZolvaneHost_FailAllocAfter(1);
  ZolvaneHost_FailAllocAfter(0);  // disarms
  void* after = NS_Alloc(8);
  EXPECT_NE(after, nullptr);
  NS_Free(after);
}

}  // namespace
