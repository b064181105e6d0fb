// Shared helpers of the digest tests: hex, exact-length buffers, the seeded
// PRNG, the OpenSSL oracle and the several-ways check of a known vector.
#ifndef ZOLVANE_TESTS_DIGEST_DIGESTTESTSUPPORT_H
#define ZOLVANE_TESTS_DIGEST_DIGESTTESTSUPPORT_H

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "digest/Sha1Testing.h"

namespace digest_test {

using Bytes = std::vector<unsigned char>;

inline std::string ToHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// A heap copy of `text` with exactly its length, so a read one byte past the
// end trips the sanitizer or valgrind.
inline std::unique_ptr<unsigned char[]> ExactCopy(const std::string& text) {
  std::unique_ptr<unsigned char[]> buf(new unsigned char[text.size()]);
  if (!text.empty()) {
    std::memcpy(buf.get(), text.data(), text.size());
  }
  return buf;
}

// The PRNG seed of the property tests: ZOLVANE_TEST_SEED if set, otherwise a
// fixed value. Printed so a failing run can be repeated.
inline std::uint64_t TestSeed() {
  std::uint64_t seed = 20240611;
  if (const char* env = std::getenv("ZOLVANE_TEST_SEED")) {
    seed = std::strtoull(env, nullptr, 0);
  }
  std::printf("digest property tests: ZOLVANE_TEST_SEED=%llu\n",
              static_cast<unsigned long long>(seed));
  return seed;
}

// Independent oracle: OpenSSL's libcrypto.
inline Bytes OpenSslDigest(const EVP_MD* md, const unsigned char* data, std::size_t n) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const unsigned char kNothing = 0;
  if (EVP_Digest(n ? data : &kNothing, n, out, &len, md, nullptr) != 1) {
    ADD_FAILURE() << "EVP_Digest failed";
    return {};
  }
  return Bytes(out, out + len);
}

// Independent oracle of SHA-1's chaining words H0..H4 after the whole 64-byte blocks
// of the `n` bytes at `data` (the partial tail does not enter them), from OpenSSL's
// incremental context. Defined apart (OpenSslSha1Chain.cpp) because OpenSSL's SHA1()
// function and our SHA1 class cannot share a translation unit.
void OpenSslSha1Chain(const unsigned char* data, std::size_t n, std::uint32_t chain[5]);

// Uniform adapters over the two digests, for the helpers below.
struct Md5Ops {
  using State = Md5State;
  static const char* Name() { return "MD5"; }
  static const EVP_MD* Oracle() { return EVP_md5(); }
  static void Begin(State& s) { Md5Begin(&s); }
  static void Add(State& s, const unsigned char* p, std::size_t n) {
    Md5Add(&s, p, static_cast<int>(n));
  }
  static Bytes End(State& s) {
    Bytes out(16);
    Md5End(&s, out.data());
    return out;
  }
};

struct Sha1Ops {
  using State = SHA1;
  static const char* Name() { return "SHA-1"; }
  static const EVP_MD* Oracle() { return EVP_sha1(); }
  static void Begin(State& s) { s.Restart(); }
  static void Add(State& s, const unsigned char* p, std::size_t n) {
    s.AddBytes(p, static_cast<unsigned int>(n));
  }
  // The digest bytes in FIPS 180-1 order: each word most significant first.
  static Bytes End(State& s) {
    unsigned int words[5] = {};
    EXPECT_TRUE(s.TakeDigest(words));
    Bytes out;
    for (unsigned int w : words) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(w >> shift));
      }
    }
    return out;
  }
};

// Checks one known vector every way a caller might feed it: one call; one
// byte at a time; split in two at every offset (a sample of offsets for long
// messages); a copy of the state taken half-way, finished on its own and
// continued; and after the state was used and finished for another message.
template <typename Ops>
void CheckAllWays(const std::string& message, const std::string& expectedHex) {
  SCOPED_TRACE(std::string(Ops::Name()) + " of " + std::to_string(message.size()) + " bytes");
  const std::size_t n = message.size();
  const auto buf = ExactCopy(message);
  const unsigned char* p = buf.get();
  typename Ops::State st;

  Ops::Begin(st);
  Ops::Add(st, p, n);
  EXPECT_EQ(ToHex(Ops::End(st)), expectedHex) << "one call";

  Ops::Begin(st);
  for (std::size_t i = 0; i < n; ++i) {
    Ops::Add(st, p + i, 1);
  }
  EXPECT_EQ(ToHex(Ops::End(st)), expectedHex) << "byte at a time";

  std::vector<std::size_t> splits;
  if (n <= 256) {
    for (std::size_t k = 0; k <= n; ++k) splits.push_back(k);
  } else {
    for (std::size_t k :
         {std::size_t{0}, std::size_t{1}, std::size_t{55}, std::size_t{56}, std::size_t{63},
          std::size_t{64}, std::size_t{65}, std::size_t{129}, n / 2, n - 65, n - 1, n}) {
      splits.push_back(k);
    }
  }
  for (std::size_t k : splits) {
    Ops::Begin(st);
    Ops::Add(st, p, k);
    Ops::Add(st, p + k, n - k);
    EXPECT_EQ(ToHex(Ops::End(st)), expectedHex) << "split at " << k;
  }

  const std::size_t half = n / 2;
  Ops::Begin(st);
  Ops::Add(st, p, half);
  typename Ops::State finishedCopy = st;
  typename Ops::State continuedCopy = st;
  EXPECT_EQ(Ops::End(finishedCopy), OpenSslDigest(Ops::Oracle(), p, half))
      << "copy finished half-way";
  Ops::Add(continuedCopy, p + half, n - half);
  EXPECT_EQ(ToHex(Ops::End(continuedCopy)), expectedHex) << "copy continued";
  Ops::Add(st, p + half, n - half);
  EXPECT_EQ(ToHex(Ops::End(st)), expectedHex) << "original after its copies";

  Ops::Add(st, p, n);  // a used, finished state (SHA-1: now Failed)
  Ops::Begin(st);
  Ops::Add(st, p, n);
  EXPECT_EQ(ToHex(Ops::End(st)), expectedHex) << "after restart";
}

// Fixture of the SHA-1 tests that run once per compression: the parameter
// says whether to use the SHA extensions (skipped where the CPU lacks them)
// or the portable code. Each test ends with the class's own choice restored.
class Sha1EngineTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (zdigest::Sha1UseHardware(GetParam()) != GetParam()) {
      GTEST_SKIP() << "this CPU (or the emulator running it) lacks the SHA extensions";
    }
  }
  void TearDown() override { zdigest::Sha1UseHardware(true); }

 public:
  static std::string EngineName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ShaExtensions" : "Portable";
  }
};

}  // namespace digest_test

#endif  // ZOLVANE_TESTS_DIGEST_DIGESTTESTSUPPORT_H
