// The reader's work in proportion to its file, on the hostile shapes of
// hostile_typelibs.py (one long name used by every method or entry, one descriptor shared
// by every entry, one long chain of parents), each at two sizes, the second twice the
// first. A reader that repeats work per use grows with the square of the file: four times
// the work for twice the file. The work is counted, not timed: the blocks the reader, the
// check and the dump ask the allocator for, their bytes, and the texts they give back.
#include "ZolvaneTypelib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestAllocator.h"

namespace {

using namespace zolvane::typelib;

std::atomic<long long> gAskedBytes{0};

void CountAsked(const void*, std::size_t aSize) {
  gAskedBytes.fetch_add(static_cast<long long>(aSize), std::memory_order_relaxed);
}

struct Work {
  long long blocks = 0;
  long long bytes = 0;
  long long text = 0;  // bytes of the messages and the dump
};

std::vector<std::uint8_t> Load(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  EXPECT_TRUE(in) << aPath;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// Reads, checks and dumps the file, as zolvane-xpt does, counting all of it.
Work Measure(const std::vector<std::uint8_t>& aFile) {
  Work work;
  ztest::SetAllocationObserver(&CountAsked);
  const long before = ztest::CurrentAllocationCounts().allocations;
  const long long asked = gAskedBytes.load();
  {
    Typelib lib;
    std::string error;
    EXPECT_TRUE(ReadTypelib(aFile.data(), aFile.size(), &lib, &error)) << error;
    for (const auto& problem : CheckTypelib(lib)) {
      work.text += static_cast<long long>(problem.size());
    }
    work.text += static_cast<long long>(FormatTypelib(lib).size());
  }
  work.blocks = ztest::CurrentAllocationCounts().allocations - before;
  work.bytes = gAskedBytes.load() - asked;
  ztest::SetAllocationObserver(nullptr);
  return work;
}

// Twice the file may cost twice the work, and a little over for what does not scale
// (vectors grown by doubling, number widths); four times is a square.
void ExpectProportional(const char* aWhat, long long aSmall, long long aLarge) {
  EXPECT_LE(aLarge, 3 * aSmall + 4096)
      << aWhat << ": " << aSmall << " for the file, " << aLarge << " for twice the file";
}

class TypelibWork : public testing::TestWithParam<const char*> {};

TEST_P(TypelibWork, GrowsInProportionToTheFile) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  const std::string base = std::string(ZOLVANE_HOSTILE_DIR) + "/" + GetParam();
  const auto small = Load(base + "-1.xpt");
  const auto large = Load(base + "-2.xpt");
  ASSERT_GT(large.size(), small.size() * 19 / 10);
  const Work a = Measure(small);
  const Work b = Measure(large);
  ExpectProportional("allocations", a.blocks, b.blocks);
  ExpectProportional("bytes allocated", a.bytes, b.bytes);
  ExpectProportional("text written", a.text, b.text);
}

INSTANTIATE_TEST_SUITE_P(HostileShapes, TypelibWork,
                         testing::Values("one-name-methods", "one-name-entries",
                                         "shared-descriptor", "parent-chain"),
                         [](const testing::TestParamInfo<const char*>& aInfo) {
                           std::string name;
                           for (const char* c = aInfo.param; *c; ++c) {
                             if (*c != '-') name += *c;
                           }
                           return name;
                         });

}  // namespace
