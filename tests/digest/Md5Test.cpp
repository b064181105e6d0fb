// MD5 behaviour beyond the standard: counts of 0 or less, the 64-bit bit
// count's carry and wrap, and a second Md5End.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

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
