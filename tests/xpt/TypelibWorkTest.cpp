// The reader's work in proportion to its file, on the hostile shapes of
// hostile_typelibs.py (one long name used by every method or entry, one descriptor shared
// by every entry, one long chain of parents, a problem in every param, a chain of methods
// with long names), each at two sizes, the second twice the first. A reader that repeats
// work per use grows with the square of the file: four times the work for twice the file.
// The work is counted, not timed: the blocks the reader, the check and the dump ask the
// allocator for, their bytes, the most bytes held at once, and the texts they give back.
// Proportion alone would let a file's byte cost a thousand bytes of messages: the peak and
// the text also stay within a constant per byte of the file.
#include "ZolvaneTypelib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestAllocator.h"

namespace {

using namespace zolvane::typelib;

std::atomic<long long> gAskedBytes{0};
std::atomic<long long> gPeakBytes{0};

void CountAsked(const void*, std::size_t aSize) {
  gAskedBytes.fetch_add(static_cast<long long>(aSize), std::memory_order_relaxed);
  const long long live = ztest::CurrentAllocationCounts().liveBytes;
  if (live > gPeakBytes.load(std::memory_order_relaxed)) {
    gPeakBytes.store(live, std::memory_order_relaxed);
  }
}

struct Work {
  long long blocks = 0;
  long long bytes = 0;
  long long peak = 0;  // the most bytes held at once, above what was held before
  long long text = 0;  // bytes of the messages and the dump
};

// What the tool may hold and write per byte of the file: the decoded typelib is some 20
// bytes per byte of params (each 2-byte param a 40-byte value); the dump's bound is the
// library's own, the check's a hundred lines of at most two cut names and their labels.
constexpr long long kPeakBytesPerFileByte = 32;
constexpr long long kFixedPeakBytes = 256 << 10;
constexpr long long kCheckTextBytes = kShownProblems * 1024 + 1024;

std::vector<std::uint8_t> Load(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  EXPECT_TRUE(in) << aPath;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

bool CountPiece(void* aText, std::string_view aPiece) {
  *static_cast<long long*>(aText) += static_cast<long long>(aPiece.size());
  return true;
}

// Reads, checks and dumps the file, as zolvane-xpt does, and asks whether it is sound, as
// zolvane-js does, counting all of it.
Work Measure(const std::vector<std::uint8_t>& aFile) {
  Work work;
  const long long held = ztest::CurrentAllocationCounts().liveBytes;
  gPeakBytes.store(held);
  ztest::SetAllocationObserver(&CountAsked);
  const long before = ztest::CurrentAllocationCounts().allocations;
  const long long asked = gAskedBytes.load();
  {
    Typelib lib;
    std::string error;
    EXPECT_TRUE(ReadTypelib(aFile.data(), aFile.size(), &lib, &error)) << error;
    const CheckReport report = CheckTypelib(lib, kShownProblems);
    for (const auto& problem : report.shown) {
      work.text += static_cast<long long>(problem.size());
    }
    EXPECT_EQ(FirstProblem(lib).has_value(), !report.Sound());
    EXPECT_TRUE(WriteTypelib(lib, &CountPiece, &work.text));
  }
  work.blocks = ztest::CurrentAllocationCounts().allocations - before;
  work.bytes = gAskedBytes.load() - asked;
  work.peak = gPeakBytes.load() - held;
  ztest::SetAllocationObserver(nullptr);
  return work;
}

// Twice the file may cost twice the work, and a little over for what does not scale
// (vectors grown by doubling, number widths); four times is a square.
void ExpectProportional(const char* aWhat, long long aSmall, long long aLarge, double aFactor = 3) {
  EXPECT_LE(aLarge, static_cast<long long>(aFactor * static_cast<double>(aSmall)) + 4096)
      << aWhat << ": " << aSmall << " for the file, " << aLarge << " for twice the file";
}

void ExpectWithinBounds(const Work& aWork, std::size_t aFileBytes) {
  const auto size = static_cast<long long>(aFileBytes);
  EXPECT_LE(aWork.peak, kPeakBytesPerFileByte * size + kFixedPeakBytes)
      << "peak bytes held for a file of " << size;
  EXPECT_LE(aWork.text,
            static_cast<long long>(kDumpBytesPerFileByte) * size + kCheckTextBytes + 4096)
      << "bytes of messages and dump for a file of " << size;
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
  ExpectProportional("peak bytes held", a.peak, b.peak, 2.2);
  ExpectProportional("text written", a.text, b.text, 2.2);
  ExpectWithinBounds(a, small.size());
  ExpectWithinBounds(b, large.size());
}

INSTANTIATE_TEST_SUITE_P(HostileShapes, TypelibWork,
                         testing::Values("one-name-methods", "one-name-entries",
                                         "shared-descriptor", "parent-chain", "problem-descriptor",
                                         "chain-methods"),
                         [](const testing::TestParamInfo<const char*>& aInfo) {
                           std::string name;
                           for (const char* c = aInfo.param; *c; ++c) {
                             if (*c != '-') name += *c;
                           }
                           return name;
                         });

}  // namespace
