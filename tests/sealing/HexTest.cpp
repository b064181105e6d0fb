// Hex codec: the output alphabet, the decoder's order of tests and what each failure
// leaves behind, the capacity contract, and round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "sealing/Hex.h"
#include "sealing/HexTesting.h"
#include "support/TestAllocator.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kUntouched = 0xA5;

// A heap buffer of exactly `size` bytes, every byte kUntouched, so that a write past the
// end trips the sanitizer and an unwritten byte can be told from a written one.
struct ExactBuffer {
  explicit ExactBuffer(std::size_t size) : bytes(new unsigned char[size == 0 ? 1 : size]) {
    std::memset(bytes.get(), kUntouched, size == 0 ? 1 : size);
  }
  unsigned char* data() { return bytes.get(); }
  unsigned char operator[](std::size_t i) const { return bytes[i]; }
  std::unique_ptr<unsigned char[]> bytes;
};

// An exact-length heap copy of a text, without a terminator: the decoder must read only
// `length` characters.
std::unique_ptr<char[]> ExactText(const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.empty() ? 1 : text.size()]);
  if (!text.empty()) {
    std::memcpy(copy.get(), text.data(), text.size());
  }
  return copy;
}

std::string Encode(const Bytes& bytes) {
  std::string out = "former content";
  HexEncode(bytes.data(), static_cast<int>(bytes.size()), out);
  return out;
}

std::uint64_t TestSeed() {
  std::uint64_t seed = 20240611;
  if (const char* env = std::getenv("ZOLVANE_TEST_SEED")) {
    seed = std::strtoull(env, nullptr, 0);
  }
  std::printf("hex property tests: ZOLVANE_TEST_SEED=%llu\n",
              static_cast<unsigned long long>(seed));
  return seed;
}

TEST(HexEncode, KnownTexts) {
  struct Case {
    Bytes bytes;
    const char* hex;
  };
  const Case cases[] = {
      {{0x00, 0x0f, 0xa0, 0xff}, "000fa0ff"},
      {{0x01}, "01"},
      {{0x10, 0x9a, 0xbc, 0xde, 0xf0}, "109abcdef0"},
      {{0x00, 0x00}, "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Encode(c.bytes), c.hex);
  }
}

// Every byte value gives what "%x%x" prints for its two nibbles: lowercase, high first.
TEST(HexEncode, EveryByteValueMatchesPrintf) {
  Bytes all(256);
  std::string expected;
  for (unsigned int b = 0; b < 256; ++b) {
    all[b] = static_cast<unsigned char>(b);
    char pair[3];
    std::snprintf(pair, sizeof pair, "%x%x", b >> 4, b & 15);
    expected += pair;
  }
  const std::string hex = Encode(all);
  EXPECT_EQ(hex, expected);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(HexEncode, TwentyBytesGiveFortyCharacters) {
  Bytes twenty(20);
  for (std::size_t i = 0; i < 20; ++i) {
    twenty[i] = static_cast<unsigned char>(0xc8 + i);
  }
  EXPECT_EQ(Encode(twenty), "c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadb");
}

// Nothing to encode still discards what the output held.
TEST(HexEncode, EmptyResultsDiscardFormerContent) {
  const unsigned char data[] = {0x12, 0x34};
  struct Case {
    const char* name;
    const unsigned char* data;
    int length;
  };
  const Case cases[] = {
      {"length 0", data, 0},
      {"length -1", data, -1},
      {"most negative length", data, INT32_MIN},
      {"null data, length 2", nullptr, 2},
      {"null data, length 0", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "former content";
    std::string& returned = HexEncode(c.data, c.length, out);
    EXPECT_EQ(&returned, &out);
    EXPECT_EQ(out, "");
  }
}

TEST(HexEncode, ReturnsItsOutputAndReplacesLongerContent) {
  const unsigned char data[] = {0xab};
  std::string out(100, 'x');
  EXPECT_EQ(&HexEncode(data, 1, out), &out);
  EXPECT_EQ(out, "ab");
}

// Memory running out while the output grows is passed on as std::bad_alloc, and the
// output is left empty: its former content is gone, and no part of the text is there.
TEST(HexEncode, OutOfMemoryLeavesTheOutputEmpty) {
  unsigned char data[100];
  for (std::size_t i = 0; i < sizeof data; ++i) {
    data[i] = static_cast<unsigned char>(i);
  }
  // Short enough to live inside the string itself: growing to 200 characters must
  // allocate.
  ZTEST_NEEDS_OWN_ALLOCATOR();
  std::string out = "former";
  bool threw = false;
  ztest::FailAllocation(1);
  try {
    HexEncode(data, static_cast<int>(sizeof data), out);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  EXPECT_TRUE(ztest::DisarmAllocationFailure());
  EXPECT_TRUE(threw);
  EXPECT_EQ(out, "");
}

TEST(HexEncodeInto, WritesExactlyTwoCharactersPerByte) {
  const unsigned char data[] = {0x00, 0x7f, 0x80, 0xff};
  char out[10];
  std::memset(out, '#', sizeof out);
  HexEncodeInto(data, 4, out + 1);
  EXPECT_EQ(std::string(out, sizeof out), "#007f80ff#");
  HexEncodeInto(nullptr, 0, nullptr);  // touches nothing
}

// Lengths on both sides of the encoder's sixteen-byte steps: every digit where it belongs and
// not one character written past the 2n.
TEST(HexEncodeInto, LengthsAroundWideStepsWriteExactlyTheirDigits) {
  for (std::size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 100u}) {
    SCOPED_TRACE(n);
    Bytes bytes(n);
    std::string expected;
    for (std::size_t i = 0; i < n; ++i) {
      bytes[i] = static_cast<unsigned char>(0xf1 - 37 * i);
      char pair[3];
      std::snprintf(pair, sizeof pair, "%x%x", bytes[i] >> 4, bytes[i] & 15);
      expected += pair;
    }
    std::string out(2 * n + 2, '#');
    HexEncodeInto(bytes.data(), n, &out[1]);
    EXPECT_EQ(out, "#" + expected + "#");
  }
}

TEST(HexDecode, AcceptsBothCasesMixedFreely) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"0A1b", {0x0a, 0x1b}},
      {"000fa0ff", {0x00, 0x0f, 0xa0, 0xff}},
      {"000FA0FF", {0x00, 0x0f, 0xa0, 0xff}},
      {"aBcDeF", {0xab, 0xcd, 0xef}},
      {"Ff", {0xff}},
      {"9009", {0x90, 0x09}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    auto exact = ExactText(text);
    ExactBuffer out(c.bytes.size());
    int capacity = static_cast<int>(c.bytes.size());
    ASSERT_TRUE(HexDecode(exact.get(), static_cast<int>(text.size()), out.data(), &capacity));
    EXPECT_EQ(capacity, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Bytes(out.data(), out.data() + c.bytes.size()), c.bytes);
  }
}

// Every byte value decodes from its upper-case and its lower-case pair.
TEST(HexDecode, EveryByteValueInBothCases) {
  for (const char* format : {"%02x", "%02X"}) {
    SCOPED_TRACE(format);
    std::string text;
    for (unsigned int b = 0; b < 256; ++b) {
      char pair[3];
      std::snprintf(pair, sizeof pair, format, b);
      text += pair;
    }
    ExactBuffer out(256);
    int capacity = 256;
    ASSERT_TRUE(HexDecode(text.data(), 512, out.data(), &capacity));
    EXPECT_EQ(capacity, 256);
    for (unsigned int b = 0; b < 256; ++b) {
      ASSERT_EQ(out[b], b);
    }
  }
}

TEST(HexDecode, MinusOneMeasuresUpToTheNul) {
  ExactBuffer out(1);
  int capacity = 1;
  ASSERT_TRUE(HexDecode("7f", -1, out.data(), &capacity));
  EXPECT_EQ(out[0], 0x7f);
  EXPECT_EQ(capacity, 1);

  // The NUL ends the text: what follows it is not read.
  const char text[] = "c8\0zz";
  ExactBuffer two(2);
  capacity = 2;
  ASSERT_TRUE(HexDecode(text, -1, two.data(), &capacity));
  EXPECT_EQ(capacity, 1);
  EXPECT_EQ(two[0], 0xc8);
  EXPECT_EQ(two[1], kUntouched);

  // The measured length is tested like a given one.
  capacity = 1;
  EXPECT_FALSE(HexDecode("abc", -1, out.data(), &capacity));
  EXPECT_EQ(capacity, 1);
}

TEST(HexDecode, EmptyTextSucceedsWithCapacityZero) {
  const char text[] = "ff";
  for (int capacity_in : {0, 5}) {
    SCOPED_TRACE(capacity_in);
    ExactBuffer out(1);
    int capacity = capacity_in;
    ASSERT_TRUE(HexDecode(text, 0, out.data(), &capacity));
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(out[0], kUntouched);
  }
  ExactBuffer out(1);
  int capacity = 3;
  ASSERT_TRUE(HexDecode("", -1, out.data(), &capacity));
  EXPECT_EQ(capacity, 0);
}

// One negative test per failure kind of the steps before decoding: nothing is written
// and the capacity keeps the caller's value.
TEST(HexDecode, RefusalsBeforeDecodingWriteNothing) {
  const char kText[] = "0a1b2c3d";
  struct Case {
    const char* name;
    const char* text;
    int length;
    bool null_buffer;
    bool null_capacity;
    int capacity;
  };
  const Case cases[] = {
      {"null text", nullptr, 8, false, false, 4},
      {"null text, length -1", nullptr, -1, false, false, 4},
      {"odd length", kText, 7, false, false, 4},
      {"length 1", kText, 1, false, false, 4},
      {"negative length other than -1", kText, -2, false, false, 4},
      {"null buffer", kText, 8, true, false, 4},
      {"null capacity", kText, 8, false, true, 4},
      {"capacity one short", kText, 8, false, false, 3},
      {"capacity zero", kText, 2, false, false, 0},
      {"negative capacity", kText, 0, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactBuffer out(4);
    int capacity = c.capacity;
    EXPECT_FALSE(HexDecode(c.text, c.length, c.null_buffer ? nullptr : out.data(),
                           c.null_capacity ? nullptr : &capacity));
    EXPECT_EQ(capacity, c.capacity);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i], kUntouched) << "byte " << i;
    }
  }
}

TEST(HexDecode, CapacityContract) {
  const std::string text = "00112233";
  auto exact = ExactText(text);
  {
    SCOPED_TRACE("exactly length / 2");
    ExactBuffer out(4);
    int capacity = 4;
    ASSERT_TRUE(HexDecode(exact.get(), 8, out.data(), &capacity));
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(out[3], 0x33);
  }
  {
    SCOPED_TRACE("more room than needed: the rest is untouched, the room not kept");
    ExactBuffer out(7);
    int capacity = 7;
    ASSERT_TRUE(HexDecode(exact.get(), 8, out.data(), &capacity));
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(Bytes(out.data(), out.data() + 7),
              (Bytes{0x00, 0x11, 0x22, 0x33, kUntouched, kUntouched, kUntouched}));
  }
}

// The fifth character of eight is 'g': the pairs before the failing one are written,
// the failing pair and everything after it are not.
TEST(HexDecode, BadDigitLeavesEarlierPairsWritten) {
  const std::string text = "0a1bg2c3";
  auto exact = ExactText(text);
  ExactBuffer out(4);
  int capacity = 4;
  EXPECT_FALSE(HexDecode(exact.get(), 8, out.data(), &capacity));
  EXPECT_EQ(capacity, 4);
  EXPECT_EQ(Bytes(out.data(), out.data() + 4), (Bytes{0x0a, 0x1b, kUntouched, kUntouched}));

  // The low digit of a pair is tested as strictly as the high one.
  const std::string low = "0a1bc3fG";
  auto exact_low = ExactText(low);
  ExactBuffer out_low(4);
  capacity = 4;
  EXPECT_FALSE(HexDecode(exact_low.get(), 8, out_low.data(), &capacity));
  EXPECT_EQ(Bytes(out_low.data(), out_low.data() + 4), (Bytes{0x0a, 0x1b, 0xc3, kUntouched}));
}

// Every byte that is no hex digit (blanks, signs, NUL, 'x', 0x80 and above, the
// neighbours of each digit range) is refused in either place of a pair.
TEST(HexDecode, EveryNonDigitByteIsRefused) {
  const std::string digits = "0123456789abcdefABCDEF";
  int refused = 0;
  for (unsigned int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    if (digits.find(ch) != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(c);
    for (const std::string& text : {std::string("7") + ch, std::string(1, ch) + "7"}) {
      ExactBuffer out(1);
      int capacity = 1;
      EXPECT_FALSE(HexDecode(text.data(), 2, out.data(), &capacity));
      EXPECT_EQ(out[0], kUntouched);
      EXPECT_EQ(capacity, 1);
    }
    ++refused;
  }
  EXPECT_EQ(refused, 256 - 22);

  // Forms that look numeric to people but are not hex texts here.
  for (const char* text : {"0x1f", " 1f ", "+1", "-1", "1f\n", "1f\r\n"}) {
    SCOPED_TRACE(text);
    ExactBuffer out(4);
    int capacity = 4;
    EXPECT_FALSE(HexDecode(text, -1, out.data(), &capacity));
    EXPECT_EQ(capacity, 4);
  }
}

TEST(HexDecode, NulInsideTheGivenLengthIsRefused) {
  const char text[] = {'a', 'b', '\0', '1'};
  ExactBuffer out(2);
  int capacity = 2;
  EXPECT_FALSE(HexDecode(text, 4, out.data(), &capacity));
  EXPECT_EQ(out[0], 0xab);
  EXPECT_EQ(out[1], kUntouched);
  EXPECT_EQ(capacity, 2);
}

// The decoder takes long texts many pairs at a time, so a failure must stay pair-exact wherever
// it falls: inside a wide step, at its first or last pair, or in the byte-wise tail. Every byte
// that is no digit, at every position of a mixed-case text of 53 pairs (three wide steps and a
// tail): the pairs before it are written, nothing from its pair on, and the capacity is kept.
TEST(HexDecode, BadDigitAnywhereInALongTextLeavesEarlierPairsWritten) {
  constexpr std::size_t kPairs = 53;
  Bytes bytes(kPairs);
  std::string text;
  for (std::size_t i = 0; i < kPairs; ++i) {
    bytes[i] = static_cast<unsigned char>(0x3c + 91 * i);
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    // Upper case in the high digit, the low one, both or neither, turn by turn.
    for (std::size_t d = 0; d < 2; ++d) {
      if (((i >> d) & 1) != 0 && pair[d] >= 'a') {
        pair[d] = static_cast<char>(pair[d] - 'a' + 'A');
      }
    }
    text += pair;
  }
  {
    SCOPED_TRACE("the whole text");
    auto exact = ExactText(text);
    ExactBuffer out(kPairs + 20);
    int capacity = static_cast<int>(kPairs + 20);
    ASSERT_TRUE(HexDecode(exact.get(), static_cast<int>(text.size()), out.data(), &capacity));
    EXPECT_EQ(capacity, static_cast<int>(kPairs));
    EXPECT_EQ(Bytes(out.data(), out.data() + kPairs), bytes);
    EXPECT_EQ(Bytes(out.data() + kPairs, out.data() + kPairs + 20), Bytes(20, kUntouched));
  }
  const std::string digits = "0123456789abcdefABCDEF";
  for (unsigned int c = 0; c < 256; ++c) {
    if (digits.find(static_cast<char>(c)) != std::string::npos) {
      continue;
    }
    for (std::size_t position = 0; position < text.size(); ++position) {
      std::string bad = text;
      bad[position] = static_cast<char>(c);
      auto exact = ExactText(bad);
      ExactBuffer out(kPairs);
      int capacity = static_cast<int>(kPairs);
      const bool ok = HexDecode(exact.get(), static_cast<int>(bad.size()), out.data(), &capacity);
      const std::size_t written = position / 2;
      Bytes expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written));
      expected.resize(kPairs, kUntouched);
      // One report per case, not one per byte: a fault here would repeat thousands of times.
      ASSERT_TRUE(!ok && capacity == static_cast<int>(kPairs) &&
                  Bytes(out.data(), out.data() + kPairs) == expected)
          << "byte " << c << " at position " << position;
    }
  }
}

// Decoding the encoding of random runs of bytes, of random lengths, gives them back.
TEST(HexRoundTrip, RandomBytes) {
  std::mt19937_64 rng(TestSeed());
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = static_cast<std::size_t>(rng() % 300);
    Bytes bytes(n);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(rng());
    }
    SCOPED_TRACE(n);
    std::string hex;
    HexEncode(bytes.data(), static_cast<int>(n), hex);
    ASSERT_EQ(hex.size(), 2 * n);
    // Decoding takes upper case too.
    if (round % 2 == 1) {
      for (char& ch : hex) {
        if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
      }
    }
    auto exact = ExactText(hex);
    ExactBuffer out(n);
    int capacity = static_cast<int>(n);
    ASSERT_TRUE(HexDecode(exact.get(), static_cast<int>(hex.size()), out.data(), &capacity));
    ASSERT_EQ(capacity, static_cast<int>(n));
    ASSERT_EQ(Bytes(out.data(), out.data() + n), bytes);
  }
}

// Every wide path against the byte-wise one: the same digits for every length from 0 to 4,096
// bytes of random data, and for the decoder the same result, capacity and buffer on the digits
// of every such length (in random case), with and without a non-digit at a random place. A path
// this CPU or system does not allow is named and skipped; the byte-wise path is the reference.
class HexPaths : public ::testing::TestWithParam<zsealing::testhooks::HexPath> {
 protected:
  void TearDown() override { zsealing::testhooks::HexChosenPath(); }
};

struct Decoded {
  bool ok;
  int capacity;
  Bytes buffer;
  bool operator==(const Decoded& o) const {
    return ok == o.ok && capacity == o.capacity && buffer == o.buffer;
  }
};

Decoded DecodeExactly(const std::string& text) {
  const std::size_t room = text.size() / 2;
  auto exact = ExactText(text);
  ExactBuffer out(room);
  int capacity = static_cast<int>(room);
  const bool ok = HexDecode(exact.get(), static_cast<int>(text.size()), out.data(), &capacity);
  return {ok, capacity, Bytes(out.data(), out.data() + room)};
}

TEST_P(HexPaths, GiveThePortableBytesOnEveryLength) {
  using zsealing::testhooks::HexPath;
  using zsealing::testhooks::HexUsePath;
  if (!HexUsePath(GetParam())) {
    GTEST_SKIP() << "path " << static_cast<int>(GetParam()) << " not allowed here";
  }
  constexpr std::size_t kLongest = 4096;
  std::mt19937_64 rng(TestSeed());
  Bytes bytes(kLongest);
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(rng());
  }
  const std::string digits = "0123456789abcdefABCDEF";
  for (std::size_t n = 0; n <= kLongest; ++n) {
    std::string wide(2 * n + 1, '#');
    std::string portable(2 * n + 1, '#');
    ASSERT_TRUE(HexUsePath(GetParam()));
    HexEncodeInto(bytes.data(), n, &wide[0]);
    ASSERT_TRUE(HexUsePath(HexPath::kPortable));
    HexEncodeInto(bytes.data(), n, &portable[0]);
    ASSERT_EQ(wide, portable) << "encoding " << n << " bytes";

    std::string text = portable.substr(0, 2 * n);
    for (char& c : text) {
      if (c >= 'a' && rng() % 2 == 0) {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    std::string bad = text;
    if (n != 0) {
      // Any byte that is no digit: the one before '0', after '9', 'g', 'G', a NUL or 0x80+.
      static const char kNonDigits[] = {'/', ':', '@', '`', 'g', 'G', ' ', '\0', '\x80',
                                        '\xff'};
      bad[static_cast<std::size_t>(rng() % bad.size())] =
          kNonDigits[static_cast<std::size_t>(rng() % sizeof kNonDigits)];
    }
    for (const std::string* t : {&text, &bad}) {
      ASSERT_TRUE(HexUsePath(GetParam()));
      const Decoded fromWide = DecodeExactly(*t);
      ASSERT_TRUE(HexUsePath(HexPath::kPortable));
      const Decoded fromPortable = DecodeExactly(*t);
      ASSERT_TRUE(fromWide == fromPortable)
          << "decoding " << n << " pairs" << (t == &bad ? " with a non-digit" : "");
      ASSERT_EQ(fromPortable.ok, t == &text || n == 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, HexPaths,
                         ::testing::Values(zsealing::testhooks::HexPath::kSsse3,
                                           zsealing::testhooks::HexPath::kAvx2),
                         [](const auto& aInfo) {
                           switch (aInfo.param) {
                             case zsealing::testhooks::HexPath::kSsse3: return std::string("Ssse3");
                             default: return std::string("Avx2");
                           }
                         });

}  // namespace
