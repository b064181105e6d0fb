// Known-answer vectors, each checked every way by CheckAllWays, and the
// differential check of both digests against OpenSSL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DigestTestSupport.h"

namespace {

using digest_test::CheckAllWays;
using digest_test::Md5Ops;
using digest_test::Sha1EngineTest;
using digest_test::Sha1Ops;

struct Vector {
  std::string message;
  const char* hex;
};

const std::string kMillionA(1000000, 'a');

TEST(Md5Vectors, Rfc1321AndLongMessage) {
  // RFC 1321 appendix A.5, the test suite; the last row (one million 'a')
  // was generated with Python's hashlib.
  const Vector kVectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Vector& v : kVectors) {
    CheckAllWays<Md5Ops>(v.message, v.hex);
  }
}

using Sha1Vectors = Sha1EngineTest;

TEST_P(Sha1Vectors, Fips180AndEmpty) {
  // FIPS 180-1 appendices A, B and C; the empty message was generated with
  // Python's hashlib.
  const Vector kVectors[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Vector& v : kVectors) {
    CheckAllWays<Sha1Ops>(v.message, v.hex);
  }
}

// Random messages of every length across the padding boundaries and a few
// longer ones, placed 0..3 bytes into an exact-length buffer (so whole blocks
// are met both aligned and unaligned) and fed in random pieces, empty pieces
// included, compared with OpenSSL's one-shot digest of the same bytes.
template <typename Ops>
void DifferentialSweep() {
  std::mt19937_64 rng(digest_test::TestSeed());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t n : {1000u, 4096u + 17u, 65537u}) lengths.push_back(n);

  for (std::size_t n : lengths) {
    const std::size_t offset = rng() % 4;
    std::unique_ptr<unsigned char[]> buf(new unsigned char[offset + n]);
    for (std::size_t i = 0; i < offset + n; ++i) {
      buf[i] = static_cast<unsigned char>(rng());
    }
    const unsigned char* msg = buf.get() + offset;

    typename Ops::State st;
    Ops::Begin(st);
    std::string pieces;
    for (std::size_t pos = 0; pos < n;) {
      const std::size_t piece =
          rng() % 4 == 0 ? 0 : std::min(static_cast<std::size_t>(rng() % 150), n - pos);
      Ops::Add(st, msg + pos, piece);
      pieces += std::to_string(piece) + " ";
      pos += piece;
    }
    SCOPED_TRACE(std::string(Ops::Name()) + ", length " + std::to_string(n) + ", offset " +
                 std::to_string(offset) + (n <= 200 ? ", pieces " + pieces : std::string()));
    EXPECT_EQ(digest_test::ToHex(Ops::End(st)),
              digest_test::ToHex(digest_test::OpenSslDigest(Ops::Oracle(), msg, n)));
  }
}

TEST(Md5Differential, RandomMessagesAgainstOpenSsl) { DifferentialSweep<Md5Ops>(); }

using Sha1Differential = Sha1EngineTest;

TEST_P(Sha1Differential, RandomMessagesAgainstOpenSsl) { DifferentialSweep<Sha1Ops>(); }

INSTANTIATE_TEST_SUITE_P(Compression, Sha1Vectors, ::testing::Bool(), Sha1EngineTest::EngineName);
INSTANTIATE_TEST_SUITE_P(Compression, Sha1Differential, ::testing::Bool(),
                         Sha1EngineTest::EngineName);

}  // namespace
