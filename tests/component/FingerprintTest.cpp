// Fingerprint against an independent oracle (OpenSSL's MD5 and SHA-1, composed here),
// its out-pointer rules, an allocator that runs dry, the feeding of long texts in
// pieces, and the build constants as the code received them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CZolvaneTools.h"
#include "ComponentTestSupport.h"
#include "FingerprintConstants.h"
#include "FingerprintDigestTesting.h"
#include "FingerprintOracle.h"
#include "ZolvaneHostTesting.h"
#include "ZolvaneModule.h"
#include "nsXPCOM.h"

namespace {

using component_test::HostString;
using component_test::ObjectWatch;

// hex(SHA-1(MD5(salt || text)) XOR mask), from OpenSSL (FingerprintOracle.h).
std::string Oracle(const std::string& text) {
  const std::string salt(reinterpret_cast<const char*>(kFingerprintSalt), kFingerprintSaltLength);
  return oracle::Fingerprint(salt, kFingerprintMask, text);
}

// A text of `n` bytes that runs through every byte value, NUL and 0x80.. included.
std::string Pattern(std::size_t n) {
  std::string text(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    text[i] = static_cast<char>((i * 7 + 3) & 0xff);
  }
  return text;
}

class FingerprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* result = nullptr;
    ASSERT_EQ(CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, &result), NS_OK);
    mTools = static_cast<IZolvaneTools*>(result);
  }
  void TearDown() override {
    ZolvaneHost_FailAllocAfter(0);
    if (mTools) {
      EXPECT_EQ(mTools->Release(), 0u);
    }
  }

  // The fingerprint through the interface, the block checked and freed.
  std::string Fingerprint(const std::string& text) {
    HostString host(text);
    char* result = nullptr;
    EXPECT_EQ(mTools->Fingerprint(host.Get(), &result), NS_OK);
    if (result == nullptr) {
      ADD_FAILURE() << "no result";
      return {};
    }
    std::string digits(result);
    EXPECT_EQ(std::strlen(result), 40u);  // the 41st byte is the NUL
    NS_Free(result);
    return digits;
  }

  IZolvaneTools* mTools = nullptr;
};

TEST_F(FingerprintTest, MatchesTheOracle) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty: the salt alone", ""},
      {"one letter", "a"},
      {"a letter and a NUL", std::string("a\0", 2)},
      {"a NUL alone", std::string(1, '\0')},
      {"NULs inside", std::string("x\0y\0\0z", 6)},
      {"bytes of 0x80 and above", "\x80\xc8\xff\xfe\xa0"},
      {"text", "The quick brown fox jumps over the lazy dog"},
      {"32 bytes", Pattern(32)},
      // Salt and text filling one MD5 block to 55, 56 and 64 bytes.
      {"49 bytes", Pattern(49)},
      {"50 bytes", Pattern(50)},
      {"58 bytes", Pattern(58)},
      // Around the largest text joined to the salt on the stack (250 bytes).
      {"249 bytes", Pattern(249)},
      {"250 bytes", Pattern(250)},
      {"251 bytes", Pattern(251)},
      {"long text", Pattern(100000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string digits = Fingerprint(c.text);
    EXPECT_EQ(digits, Oracle(c.text));
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

// Texts of up to 49 bytes, whose salted MD5 message is one block, take a path that builds
// that block directly; longer ones the incremental digest. Every length around the switch
// and around MD5's own block boundaries (salt and text of 55, 56, 64 bytes), through the
// interface and through the incremental path alone, against the oracle.
TEST_F(FingerprintTest, EveryLengthAroundTheOneBlockPath) {
  for (std::size_t length = 0; length <= 72; ++length) {
    SCOPED_TRACE(length);
    const std::string text = Pattern(length);
    const std::string expected = Oracle(text);
    EXPECT_EQ(Fingerprint(text), expected);
    char digits[41];
    FingerprintDigitsInPieces(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                              kMaxMd5Piece, digits);
    EXPECT_EQ(std::string(digits), expected);
  }
}

TEST_F(FingerprintTest, NulIsHashedLikeAnyByte) {
  EXPECT_NE(Fingerprint(std::string("a\0", 2)), Fingerprint("a"));
  EXPECT_NE(Fingerprint(std::string(1, '\0')), Fingerprint(""));
}

TEST_F(FingerprintTest, SameTextSameFingerprintOnEveryObject) {
  void* other = nullptr;
  ASSERT_EQ(CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, &other), NS_OK);
  auto* second = static_cast<IZolvaneTools*>(other);
  HostString text("same");
  char* first_result = nullptr;
  char* second_result = nullptr;
  ASSERT_EQ(mTools->Fingerprint(text.Get(), &first_result), NS_OK);
  ASSERT_EQ(second->Fingerprint(text.Get(), &second_result), NS_OK);
  EXPECT_STREQ(first_result, second_result);
  EXPECT_EQ(Fingerprint("same"), first_result);
  NS_Free(first_result);
  NS_Free(second_result);
  EXPECT_EQ(second->Release(), 0u);
}

// The result is an NS_Alloc block of 40 digits and a NUL, handed to the caller: one block
// more live after the call, none after NS_Free.
TEST_F(FingerprintTest, ResultIsOneAllocatorBlock) {
  HostString text("block");
  const long before = ZolvaneHost_LiveAllocations();
  char* result = nullptr;
  ASSERT_EQ(mTools->Fingerprint(text.Get(), &result), NS_OK);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before + 1);
  EXPECT_EQ(result[40], '\0');
  NS_Free(result);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before);
}

TEST_F(FingerprintTest, OccupiedOutPointerIsRefusedAndKept) {
  HostString text("x");
  char occupied[] = "caller's";
  char* result = occupied;
  const long before = ZolvaneHost_LiveAllocations();
  EXPECT_EQ(mTools->Fingerprint(text.Get(), &result), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(result, occupied);
  EXPECT_STREQ(occupied, "caller's");
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before);
}

TEST_F(FingerprintTest, NullOutPointerIsRefused) {
  HostString text("x");
  EXPECT_EQ(mTools->Fingerprint(text.Get(), nullptr), NS_ERROR_INVALID_POINTER);
}

TEST_F(FingerprintTest, AllocatorRunningDryGivesNullAndOk) {
  HostString text("dry");
  const long before = ZolvaneHost_LiveAllocations();
  char* result = nullptr;
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(mTools->Fingerprint(text.Get(), &result), NS_OK);
  ZolvaneHost_FailAllocAfter(0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), before);
  // The allocator recovered: the next call works again.
  EXPECT_EQ(Fingerprint("dry"), Oracle("dry"));
}

// No text costs a heap block besides the result: a short one is joined to the salt on
// the stack, a long one is fed to MD5 where it lies, and the digits are written in place.
TEST_F(FingerprintTest, AllocatesOnlyTheResult) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  for (std::size_t length :
       {std::size_t{0}, std::size_t{250}, std::size_t{251}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    HostString text(Pattern(length));
    char* result = nullptr;
    const long before = ZolvaneHost_LiveAllocations();
    ObjectWatch::Start();
    const nsresult rv = mTools->Fingerprint(text.Get(), &result);
    ObjectWatch::Stop();
    ASSERT_EQ(rv, NS_OK);
    EXPECT_EQ(ObjectWatch::Allocations(), 0);
    EXPECT_EQ(ZolvaneHost_LiveAllocations(), before + 1);
    NS_Free(result);
  }
}

// A long text reaches MD5 as the salt and then pieces of bounded size; the pieces'
// size must not change the digest. The product's bound is INT32_MAX, which a test
// cannot reach, so small bounds stand in for it, down to one byte at a time.
TEST(FingerprintPieces, PieceSizeDoesNotChangeTheDigest) {
  for (std::size_t length : {251u, 300u, 1000u, 4099u}) {
    const std::string text = Pattern(length);
    const std::string expected = Oracle(text);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{58}, std::size_t{64},
                              std::size_t{65}, length - 1, length, kMaxMd5Piece}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", piece " + std::to_string(piece));
      char digits[41];
      std::memset(digits, '#', sizeof digits);
      FingerprintDigitsInPieces(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                piece, digits);
      EXPECT_EQ(digits[40], '\0');
      EXPECT_EQ(std::string(digits), expected);
    }
  }
}

TEST(FingerprintPieces, TheProductBoundIsTheLargestInt) { EXPECT_EQ(kMaxMd5Piece, 2147483647u); }

// The generated constants hold the configured values (passed to this test as text, which
// the product itself never sees).
TEST(FingerprintConstants, HoldTheConfiguredValues) {
  const std::string configured = ZOLVANE_TEST_FINGERPRINT_SALT;
  ASSERT_EQ(configured.size(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kFingerprintSalt), kFingerprintSaltLength),
            configured);
  for (char letter : configured) {
    EXPECT_TRUE(letter >= 'a' && letter <= 'z') << letter;
  }
  EXPECT_EQ(kFingerprintMask, ZOLVANE_TEST_FINGERPRINT_MASK);
}

// Vectors computed with Python's hashlib for the default constants (salt "qerlux", mask
// 0x5A):  bytes(b ^ 0x5a for b in sha1(md5(b"qerlux" + text).digest()).digest()).hex()
TEST_F(FingerprintTest, HashlibVectorsForTheDefaultConstants) {
  if (std::string(ZOLVANE_TEST_FINGERPRINT_SALT) != "qerlux" || kFingerprintMask != 0x5a) {
    GTEST_SKIP() << "built with other fingerprint constants";
  }
  std::string every_byte(256, '\0');
  for (std::size_t i = 0; i < 256; ++i) {
    every_byte[i] = static_cast<char>(i);
  }
  struct Case {
    std::string text;
    const char* fingerprint;
  };
  const Case cases[] = {
      {"", "ef26996cd0ec6288aa2f957266ef60c6b56667d9"},
      {"hello", "648626181ed51817d2b2898d1e78e7f9eede2b76"},
      {"a", "c2291c65ca7e215cacf0d5c5a24e05fb294d0b8c"},
      {std::string("a\0", 2), "b88af43788710b0e721eeb54c955aaf63fa095eb"},
      {every_byte, "5fbaf02f466294c5adf78c090eea6c171e3f82c2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fingerprint);
    EXPECT_EQ(Fingerprint(c.text), c.fingerprint);
  }
}

}  // namespace
