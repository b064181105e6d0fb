// SHA-1 behaviour beyond the standard: the Open, Finished and Failed states,
// input of 0 bytes, the 2^64-bit length overflow and the input family.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DigestTestSupport.h"

namespace {

using digest_test::Bytes;
using digest_test::Sha1Ops;
using digest_test::ToHex;

const unsigned int kSentinel = 0xDEADBEEFu;

// A new object whose every byte is known, so whole objects can be compared.
SHA1 Fresh() {
  SHA1 s;
  Sha1TestPeer::FillBlock(s, 0xEE);
  return s;
}

bool RefusesDigest(SHA1& s) {
  unsigned int out[5] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
  const bool ok = s.TakeDigest(out);
  for (unsigned int w : out) {
    EXPECT_EQ(w, kSentinel) << "out written on failure";
  }
  return !ok;
}

void ExpectWorksAfterRestart(SHA1& s) {
  s.Restart();
  s.AddBytes("abc", 3);
  EXPECT_EQ(ToHex(Sha1Ops::End(s)), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1State, TakeDigestTwiceGivesTheSameWordsAndPadsOnce) {
  SHA1 s;
  s.AddBytes("abc", 3);
  unsigned int first[5];
  ASSERT_TRUE(s.TakeDigest(first));
  const auto afterFirst = Sha1TestPeer::Read(s);
  unsigned int second[5];
  ASSERT_TRUE(s.TakeDigest(second));
  EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
  EXPECT_TRUE(Sha1TestPeer::Read(s) == afterFirst);
  EXPECT_EQ(first[0], 0xA9993E36u);
}

// Every input form, each given at least one byte.
const std::pair<const char*, std::function<void(SHA1&)>> kInputForms[] = {
    {"AddBytes(uchar*)",
     [](SHA1& s) { s.AddBytes(reinterpret_cast<const unsigned char*>("xy"), 2); }},
    {"AddBytes(char*)", [](SHA1& s) { s.AddBytes("xy", 2); }},
    {"AddByte(uchar)", [](SHA1& s) { s.AddByte(static_cast<unsigned char>(0x90)); }},
    {"AddByte(char)", [](SHA1& s) { s.AddByte('x'); }},
    {"Append(char*)", [](SHA1& s) { s.Append("xy"); }},
    {"Append(uchar*)", [](SHA1& s) { s.Append(reinterpret_cast<const unsigned char*>("xy")); }},
    {"Append(char)", [](SHA1& s) { s.Append('x'); }},
    {"Append(uchar)", [](SHA1& s) { s.Append(static_cast<unsigned char>(0)); }},
};

TEST(Sha1State, InputAfterDigestFailsUntilRestart) {
  for (const auto& form : kInputForms) {
    SCOPED_TRACE(form.first);
    SHA1 s;
    s.AddBytes("abc", 3);
    unsigned int words[5];
    ASSERT_TRUE(s.TakeDigest(words));
    auto expected = Sha1TestPeer::Read(s);
    expected.failed = true;  // and nothing else changes: no byte, no length
    form.second(s);
    EXPECT_TRUE(Sha1TestPeer::Read(s) == expected);
    EXPECT_TRUE(RefusesDigest(s));
    EXPECT_TRUE(RefusesDigest(s));
    form.second(s);  // Failed stays Failed
    EXPECT_TRUE(Sha1TestPeer::Read(s) == expected);
    ExpectWorksAfterRestart(s);
  }
}

TEST(Sha1State, ZeroBytesChangeNothingInAnyState) {
  SHA1 open = Fresh();
  open.AddBytes("hello", 5);
  SHA1 finished = Fresh();
  unsigned int words[5];
  ASSERT_TRUE(finished.TakeDigest(words));
  SHA1 failed = finished;
  failed.AddByte('x');
  SHA1 overflowed = Fresh();
  Sha1TestPeer::SetBitCount(overflowed, 0xFFFFFFFFu, 0xFFFFFFF8u);
  overflowed.AddByte('x');

  for (SHA1* s : {&open, &finished, &failed, &overflowed}) {
    const auto before = Sha1TestPeer::Read(*s);
    s->AddBytes(static_cast<const unsigned char*>(nullptr), 0);
    s->AddBytes(static_cast<const char*>(nullptr), 0);
    s->Append("");
    EXPECT_TRUE(Sha1TestPeer::Read(*s) == before);
  }
}

TEST(Sha1State, RestartLeavesTheBlockBytesAlone) {
  SHA1 s = Fresh();
  s.AddBytes("0123456789", 10);
  const auto before = Sha1TestPeer::Read(s);
  s.Restart();
  const auto after = Sha1TestPeer::Read(s);
  EXPECT_EQ(std::memcmp(before.block, after.block, sizeof before.block), 0);
  EXPECT_EQ(after.blockUsed, 0);
  EXPECT_EQ(after.bitsLow, 0u);
}

// The byte that brings the bit count to 2^64 is stored, a block it completes
// is hashed, and the rest of the call is ignored. `used` bytes go in first at
// an ordinary count; then the count is preset `k` bytes short of 2^64 and one
// call of `length` bytes follows.
struct OverflowCase {
  const char* name;
  std::uint32_t used;
  std::uint32_t k;
  std::uint32_t length;
};

TEST(Sha1Overflow, ByteReaching2To64IsTheLastOneTaken) {
  const OverflowCase kCases[] = {
      {"overflow mid-call", 5, 3, 5},
      {"overflowing byte completes a block", 61, 3, 10},
      {"overflow after whole blocks", 30, 100, 200},
      {"overflow on the call's last byte", 0, 1, 1},
      {"overflow on the call's last of many", 7, 70, 70},
  };
  for (const OverflowCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes data(c.used + c.length);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    SHA1 s = Fresh();
    s.AddBytes(data.data(), c.used);
    Sha1TestPeer::SetBitCount(s, 0xFFFFFFFFu, 0u - 8u * c.k);
    s.AddBytes(data.data() + c.used, c.length);

    // The same bytes up to the overflowing one at an ordinary count give the
    // same chain and block, since the count enters only the padding.
    SHA1 reference = Fresh();
    reference.AddBytes(data.data(), c.used + c.k);
    const auto got = Sha1TestPeer::Read(s);
    const auto want = Sha1TestPeer::Read(reference);
    EXPECT_EQ(std::memcmp(got.chain, want.chain, sizeof got.chain), 0);
    EXPECT_EQ(got.blockUsed, want.blockUsed);
    EXPECT_EQ(std::memcmp(got.block, want.block, sizeof got.block), 0);
    EXPECT_EQ(got.bitsLow, 0u);
    EXPECT_EQ(got.bitsHigh, 0u);
    EXPECT_TRUE(got.failed);
    EXPECT_FALSE(got.finished);

    EXPECT_TRUE(RefusesDigest(s));
    s.AddByte('z');
    EXPECT_TRUE(RefusesDigest(s));
    ExpectWorksAfterRestart(s);
  }
}

TEST(Sha1Overflow, LastByteBelow2To64IsStillOpen) {
  SHA1 s;
  Sha1TestPeer::SetBitCount(s, 0xFFFFFFFFu, 0u - 8u * 65u);
  const Bytes data(64, 0x5C);
  s.AddBytes(data.data(), 64);
  auto snap = Sha1TestPeer::Read(s);
  EXPECT_FALSE(snap.failed);
  EXPECT_EQ(snap.bitsHigh, 0xFFFFFFFFu);
  EXPECT_EQ(snap.bitsLow, 0xFFFFFFF8u);
  unsigned int words[5];
  SHA1 copy = s;
  EXPECT_TRUE(copy.TakeDigest(words));

  s.AddByte('x');
  snap = Sha1TestPeer::Read(s);
  EXPECT_TRUE(snap.failed);
  EXPECT_EQ(snap.blockUsed, 1);
  EXPECT_EQ(snap.block[0], 'x');
  EXPECT_TRUE(RefusesDigest(s));
}

// The object after `n` bytes of `data` went into a Fresh() one, built without the class:
// the byte-at-a-time rule stores byte i at block position i mod 64 and never clears the
// block, so each position holds the last byte that passed through it (or the fill);
// the chaining words are OpenSSL's after the same whole blocks.
Sha1TestPeer::Snapshot ByteAtATimeModel(const unsigned char* data, unsigned int n) {
  Sha1TestPeer::Snapshot model;
  digest_test::OpenSslSha1Chain(data, n, model.chain);
  model.bitsLow = 8u * n;
  model.bitsHigh = 0;
  std::memset(model.block, 0xEE, sizeof model.block);
  for (unsigned int i = 0; i < n; ++i) {
    model.block[i % 64] = data[i];
  }
  model.blockUsed = static_cast<std::int32_t>(n % 64);
  model.finished = false;
  model.failed = false;
  return model;
}

TEST(Sha1Input, BulkInputLeavesTheObjectAsByteInputDoes) {
  // Whole blocks of a long run are hashed where they lie; the object,
  // leftover bytes of mBlock included, must end as if every byte had gone
  // through the block one at a time.
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(i * 7 + 3);
  }
  for (unsigned int n = 0; n <= 300; ++n) {
    SCOPED_TRACE(n);
    const Sha1TestPeer::Snapshot model = ByteAtATimeModel(data.data(), n);
    SHA1 bytewise = Fresh();
    for (unsigned int i = 0; i < n; ++i) bytewise.AddByte(data[i]);
    SHA1 bulk = Fresh();
    bulk.AddBytes(data.data(), n);
    SHA1 split = Fresh();
    split.AddBytes(data.data(), n / 3);
    split.AddBytes(data.data() + n / 3, n - n / 3);
    EXPECT_TRUE(Sha1TestPeer::Read(bytewise) == model);
    EXPECT_TRUE(Sha1TestPeer::Read(bulk) == model);
    EXPECT_TRUE(Sha1TestPeer::Read(split) == model);
  }
}

TEST(Sha1Input, EveryFormHashesBytesUnchanged) {
  // Bytes of 0x80 and above must not be sign-extended or altered by any form.
  const char kText[] = "\x80\xff\xc3\xa9 a\x7f\x01";
  const std::size_t n = sizeof kText - 1;
  const auto* utext = reinterpret_cast<const unsigned char*>(kText);
  const std::string want = ToHex(digest_test::OpenSslDigest(EVP_sha1(), utext, n));

  const std::pair<const char*, std::function<void(SHA1&)>> kForms[] = {
      {"AddBytes(uchar*)", [&](SHA1& s) { s.AddBytes(utext, static_cast<unsigned>(n)); }},
      {"AddBytes(char*)", [&](SHA1& s) { s.AddBytes(kText, static_cast<unsigned>(n)); }},
      {"Append(char*)", [&](SHA1& s) { s.Append(kText); }},
      {"Append(uchar*)", [&](SHA1& s) { s.Append(utext); }},
      {"AddByte(char)",
       [&](SHA1& s) {
         for (std::size_t i = 0; i < n; ++i) s.AddByte(kText[i]);
       }},
      {"AddByte(uchar)",
       [&](SHA1& s) {
         for (std::size_t i = 0; i < n; ++i) s.AddByte(utext[i]);
       }},
      {"Append(char)",
       [&](SHA1& s) {
         for (std::size_t i = 0; i < n; ++i) s.Append(kText[i]);
       }},
      {"Append(uchar)",
       [&](SHA1& s) {
         for (std::size_t i = 0; i < n; ++i) s.Append(utext[i]);
       }},
  };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.first);
    SHA1 s;
    form.second(s);
    EXPECT_EQ(ToHex(Sha1Ops::End(s)), want);
  }

  SHA1 s;
  EXPECT_EQ(&s.Append("ab").Append('\0').Append(static_cast<unsigned char>(0x80)), &s);
  const unsigned char chained[4] = {'a', 'b', 0x00, 0x80};
  EXPECT_EQ(Sha1Ops::End(s), digest_test::OpenSslDigest(EVP_sha1(), chained, 4));
}

TEST(Sha1Engine, BothCompressionsLeaveTheSameObject) {
  // The compression may change only the speed: after every call, on the
  // bulk path, the byte path and through the padding, the object must hold
  // the same bytes whichever compression ran.
  if (!zdigest::Sha1UseHardware(true)) {
    GTEST_SKIP() << "this CPU (or the emulator running it) lacks the SHA extensions";
  }
  std::mt19937_64 rng(digest_test::TestSeed());
  const std::size_t kLengths[] = {0, 16, 55, 56, 64, 65, 127, 128, 1000, 4096 + 13};
  for (std::size_t n : kLengths) {
    SCOPED_TRACE(n);
    Bytes data(n);
    for (unsigned char& b : data) b = static_cast<unsigned char>(rng());
    const std::size_t cut = n == 0 ? 0 : static_cast<std::size_t>(rng() % n);

    std::vector<Sha1TestPeer::Snapshot> trail[2];
    for (const bool hardware : {false, true}) {
      zdigest::Sha1UseHardware(hardware);
      std::vector<Sha1TestPeer::Snapshot>& snaps = trail[hardware ? 1 : 0];
      SHA1 s = Fresh();
      s.AddBytes(data.data(), static_cast<unsigned int>(cut));
      snaps.push_back(Sha1TestPeer::Read(s));
      for (std::size_t i = cut; i < cut + (n - cut) / 2; ++i) s.AddByte(data[i]);
      snaps.push_back(Sha1TestPeer::Read(s));
      const std::size_t done = cut + (n - cut) / 2;
      s.AddBytes(data.data() + done, static_cast<unsigned int>(n - done));
      snaps.push_back(Sha1TestPeer::Read(s));
      unsigned int words[5];
      EXPECT_TRUE(s.TakeDigest(words));
      snaps.push_back(Sha1TestPeer::Read(s));
    }
    for (std::size_t i = 0; i < trail[0].size(); ++i) {
      EXPECT_TRUE(trail[0][i] == trail[1][i]) << "after call " << i;
    }
  }
  zdigest::Sha1UseHardware(true);
}

// The one-block digest of a 16-byte message, on each compression, against OpenSSL: its
// fixed padding and bit count are right only if they match the general padding's.
TEST(Sha1Engine, DigestOfSixteenBytesMatchesOpenSsl) {
  std::mt19937_64 rng(digest_test::TestSeed());
  Bytes messages[] = {Bytes(16, 0x00), Bytes(16, 0xff), Bytes(16)};
  for (unsigned char& b : messages[2]) b = static_cast<unsigned char>(rng());
  for (const bool hardware : {false, true}) {
    if (zdigest::Sha1UseHardware(hardware) != hardware) {
      continue;  // no SHA extensions here: the portable run covers the call
    }
    for (const Bytes& message : messages) {
      SCOPED_TRACE(std::string(hardware ? "SHA extensions, " : "portable, ") + ToHex(message));
      std::uint32_t words[4];
      for (std::size_t i = 0; i < 4; ++i) {
        words[i] = (std::uint32_t{message[4 * i]} << 24) |
                   (std::uint32_t{message[4 * i + 1]} << 16) |
                   (std::uint32_t{message[4 * i + 2]} << 8) | message[4 * i + 3];
      }
      std::uint32_t digest[5];
      SHA1::DigestOfSixteen(words, digest);
      Bytes bytes;
      for (std::uint32_t word : digest) {
        for (int shift = 24; shift >= 0; shift -= 8) {
          bytes.push_back(static_cast<unsigned char>(word >> shift));
        }
      }
      EXPECT_EQ(ToHex(bytes), ToHex(digest_test::OpenSslDigest(EVP_sha1(), message.data(), 16)));
    }
  }
  zdigest::Sha1UseHardware(true);
}

}  // namespace
