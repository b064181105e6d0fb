// MD5 behaviour beyond the standard: counts of 0 or less, the 64-bit bit
// count's carry and wrap, a piece too long for a 32-bit bit count, and a
// second Md5End.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "DigestTestSupport.h"

namespace {

using digest_test::Bytes;
using digest_test::ToHex;

// A state with a partial block and every byte of the record known, so a
// stray write anywhere shows in a byte comparison.
Md5State PartlyFilledState() {
  Md5State st;
  std::memset(&st, 0xA5, sizeof st);
  Md5Begin(&st);
  const unsigned char five[5] = {1, 2, 3, 4, 5};
  Md5Add(&st, five, 5);
  return st;
}

TEST(Md5Add, CountOfZeroOrLessLeavesStateUnchanged) {
  const unsigned char data[64] = {0x11};
  for (int count : {0, -1, -64, INT_MIN}) {
    SCOPED_TRACE(count);
    for (const unsigned char* p : {static_cast<const unsigned char*>(nullptr), data}) {
      Md5State st = PartlyFilledState();
      const Md5State before = st;
      Md5Add(&st, p, count);
      EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);
    }
  }
}

TEST(Md5Add, BitCountCarriesIntoHighWord) {
  // At 2^32 - 16 bits the fill level is 62: two bytes complete the block, the
  // third starts the next one, and the low word carries.
  Md5State st = PartlyFilledState();
  st.bitCount[0] = 0xFFFFFFF0u;
  st.bitCount[1] = 0;
  const unsigned char three[3] = {0xC1, 0xC2, 0xC3};
  Md5Add(&st, three, 3);
  EXPECT_EQ(st.bitCount[0], 8u);
  EXPECT_EQ(st.bitCount[1], 1u);
  EXPECT_EQ(st.pending[0], 0xC3);
}

TEST(Md5Add, BitCountWrapsSilentlyAt2To64) {
  Md5State st = PartlyFilledState();
  st.bitCount[0] = 0xFFFFFFF8u;
  st.bitCount[1] = 0xFFFFFFFFu;
  const unsigned char one = 0x42;
  Md5Add(&st, &one, 1);
  EXPECT_EQ(st.bitCount[0], 0u);
  EXPECT_EQ(st.bitCount[1], 0u);
}

bool RunningUnderValgrind() {
#ifdef RUNNING_ON_VALGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// A read-only region of zero bytes that costs no memory: anonymous pages that are never
// written all map the kernel's one zero page.
class ZeroRegion {
 public:
  explicit ZeroRegion(std::size_t length)
      : mLength(length),
        mBase(
            mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~ZeroRegion() {
    if (mBase != MAP_FAILED) {
      munmap(mBase, mLength);
    }
  }
  ZeroRegion(const ZeroRegion&) = delete;
  ZeroRegion& operator=(const ZeroRegion&) = delete;

  bool Mapped() const { return mBase != MAP_FAILED; }
  const unsigned char* Data() const { return static_cast<const unsigned char*>(mBase); }

 private:
  std::size_t mLength;
  void* mBase;
};

TEST(Md5Add, PieceOfHalfAGibibyteCarriesItsLengthIntoTheHighWord) {
  // From 2^29 bytes on, count * 8 no longer fits in the low word, and only the high word's
  // share (count >> 29) keeps the length that the padding encodes. The Fingerprint of a long
  // text hashes such a piece in one call.
  if (RunningUnderValgrind()) {
    GTEST_SKIP() << "half a gibibyte under valgrind takes minutes";
  }
  constexpr std::size_t kLength = (std::size_t{1} << 29) + 5;  // 536,870,917 bytes
  const ZeroRegion zeros(kLength);
  ASSERT_TRUE(zeros.Mapped()) << std::strerror(errno);

  Md5State st;
  Md5Begin(&st);
  Md5Add(&st, zeros.Data(), static_cast<int>(kLength));
  EXPECT_EQ(st.bitCount[0], 40u);
  EXPECT_EQ(st.bitCount[1], 1u);
  Bytes digest(16);
  Md5End(&st, digest.data());
  // MD5 of 536,870,917 zero bytes, worked out once offline by Python's hashlib.md5 (fed in
  // 1 MiB pieces) and by `head -c 536870917 /dev/zero | openssl md5`, which agree.
  EXPECT_EQ(ToHex(digest), "53f83c490b7435d7e205466bfd984882");
}

TEST(Md5End, SecondCallDigestsThePaddedMessage) {
  Md5State st;
  Md5Begin(&st);
  const unsigned char abc[3] = {'a', 'b', 'c'};
  Md5Add(&st, abc, 3);
  Bytes first(16);
  Md5End(&st, first.data());
  EXPECT_EQ(ToHex(first), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(st.bitCount[0], 512u);

  Bytes second(16);
  Md5End(&st, second.data());
  EXPECT_EQ(st.bitCount[0], 1024u);
  EXPECT_EQ(st.bitCount[1], 0u);

  // RFC 1321 section 3.1/3.2 padding of "abc": 0x80, zeros to byte 56, then
  // the bit count 24 as 8 little-endian bytes; OpenSSL digests that block.
  unsigned char padded[64] = {'a', 'b', 'c', 0x80};
  padded[56] = 24;
  EXPECT_EQ(second, digest_test::OpenSslDigest(EVP_md5(), padded, sizeof padded));
  EXPECT_NE(second, first);
}

}  // namespace
