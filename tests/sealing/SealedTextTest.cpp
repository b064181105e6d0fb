// zsealing::SealText and UnsealText against the OpenSSL model of SealingOracle.h. Every check
// runs under two suffixes that differ only in their last character, passed as the argument the
// component passes its own; that is what shows the rows of the key table that depend on the
// suffix.
#include "sealing/SealedText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "SealingOracle.h"
#include "cipher/Blowfish.h"
#include "sealing/SealPipeline.h"
#include "sealing/SealedTextTesting.h"
#include "sealing/SealingKey.h"

namespace {

using namespace std::string_literals;
using zsealing::SealedLength;

// Both hold quotes and backslashes: a suffix is bytes, never source text.
constexpr char kSuffixA[] = "Test suffix \"A\" with \\back\\slashes; 01234567A";
constexpr char kSuffixB[] = "Test suffix \"A\" with \\back\\slashes; 01234567B";
static_assert(sizeof kSuffixA == 45 + 1 && sizeof kSuffixB == 45 + 1, "the deployed length");

struct Suffixes {
  const char* name;
  std::string suffix;  // the one sealed under
  std::string other;   // differs in its last character only
};

// Names the case by its suffix's name alone.
void PrintTo(const Suffixes& aSuffixes, std::ostream* aStream) { *aStream << aSuffixes.name; }

class SealedTextTest : public ::testing::TestWithParam<Suffixes> {
 protected:
  const std::string& mSuffix = GetParam().suffix;
  const std::string& mOtherSuffix = GetParam().other;

  std::string Seal(const std::string& aKey, const std::string& aText) const {
    std::string sealed = "former content";
    zsealing::SealText(aKey, mSuffix, aText, sealed);
    return sealed;
  }

  std::string Unseal(const std::string& aKey, const std::string& aSealed) const {
    std::string text = "former content";
    zsealing::UnsealText(aKey, mSuffix, aSealed, text);
    return text;
  }
};

INSTANTIATE_TEST_SUITE_P(TwoSuffixes, SealedTextTest,
                         ::testing::Values(Suffixes{"A", kSuffixA, kSuffixB},
                                           Suffixes{"B", kSuffixB, kSuffixA}),
                         [](const ::testing::TestParamInfo<Suffixes>& aInfo) {
                           return std::string("Suffix") + aInfo.param.name;
                         });

std::string Repeat(const std::string& aPiece, std::size_t aLength) {
  std::string text;
  while (text.size() < aLength) {
    text += aPiece;
  }
  return text.substr(0, aLength);
}

TEST_P(SealedTextTest, FrameLengthsFollowTheBlankFill) {
  struct Case {
    std::size_t textLength;
    std::size_t hexLength;
  };
  const Case cases[] = {{0, 48}, {6, 48}, {7, 64}, {14, 64}, {15, 80}, {22, 80}, {1000, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textLength);
    const std::string text = Repeat("x", c.textLength);
    const std::string sealed = Seal("key", text);
    EXPECT_EQ(sealed.size(), c.hexLength);
    EXPECT_EQ(SealedLength(c.textLength), c.hexLength);
    EXPECT_EQ(sealed, oracle::Seal(oracle::CipherKey("key", mSuffix), text));
    EXPECT_EQ(Unseal("key", sealed), text);
  }
}

// Every row of the key table: the seal equals OpenSSL's under exactly the bytes the row names.
TEST_P(SealedTextTest, KeyTableRowsMatchTheModel) {
  const std::vector<std::string> keys = {
      "",                        // the suffix alone
      "k",                       // 46 bytes
      Repeat("eleven", 11),      // 56 bytes: all of the suffix
      Repeat("twelve", 12),      // 56 bytes: 44 of the suffix
      Repeat("fifty-five", 55),  // 56 bytes: 1 of the suffix
      Repeat("fifty-six", 56),   // the key alone
      Repeat("longer than the cipher takes", 100),
      "abc\0def"s,                  // the three bytes before the NUL
      Repeat("n", 55) + "\0tail"s,  // 55 bytes, no suffix
      Repeat("m", 56) + "\0tail"s,  // a NUL past the 56th byte is never seen
      "\x80\xff\x01 high bytes"s,   // bytes count unsigned
  };
  const std::string text = "the same text under every key";
  for (const std::string& key : keys) {
    SCOPED_TRACE(oracle::ToHex(key));
    const std::string sealed = Seal(key, text);
    EXPECT_EQ(sealed, oracle::Seal(oracle::CipherKey(key, mSuffix), text));
    EXPECT_EQ(Unseal(key, sealed), text);
  }
}

TEST_P(SealedTextTest, ElevenByteKeysUseTheWholeSuffixTwelveByteKeysNot) {
  const std::string text = "suffix boundary";
  const std::string eleven = Repeat("0123456789", 11);
  const std::string twelve = Repeat("0123456789", 12);

  // The two binaries' suffixes differ only in character 45, which an 11-byte key still reaches.
  EXPECT_NE(Seal(eleven, text), oracle::Seal(oracle::CipherKey(eleven, mOtherSuffix), text));
  // A 12-byte key stops at character 44: the other suffix seals alike.
  EXPECT_EQ(Seal(twelve, text), oracle::Seal(oracle::CipherKey(twelve, mOtherSuffix), text));
  // ...and the 57th joined byte is really dropped (OpenSSL itself would use up to 72).
  EXPECT_NE(Seal(twelve, text), oracle::Seal(twelve + mSuffix, text));
}

TEST_P(SealedTextTest, KeysOf56BytesMakeTheSuffixIrrelevant) {
  const std::string first56 = Repeat("fifty-six bytes of key ", 56);
  const std::string text = "no suffix here";
  const std::string sealed = Seal(first56, text);
  EXPECT_EQ(sealed, oracle::Seal(first56, text));
  EXPECT_EQ(Seal(first56 + "anything after", text), sealed);
  EXPECT_EQ(Seal(first56 + "\0"s, text), sealed);
}

// A NUL first leaves the cipher unkeyed: the seal is the initial tables' ECB of the frame, the
// same under any suffix. The constant below passes in both binaries, whose suffixes differ.
TEST_P(SealedTextTest, ALeadingNulLeavesTheCipherUnkeyed) {
  const std::string sealed = Seal("\0"s, "");
  EXPECT_EQ(Seal("\0 whatever follows"s, ""), sealed);

  Blowfish unkeyed;
  std::string frame = oracle::Frame("");
  unkeyed.EncipherBuffer(reinterpret_cast<std::uint8_t*>(frame.data()),
                         static_cast<std::uint32_t>(frame.size()));
  EXPECT_EQ(sealed, oracle::ToHex(frame));
  EXPECT_EQ(sealed, "65ac89778383e75676fbc59234b0626fe26ede749f8a070e");
  EXPECT_EQ(Unseal("\0other"s, sealed), "");
  EXPECT_NE(Seal("", ""), sealed);
}

TEST_P(SealedTextTest, TextsRoundTripByteForByte) {
  std::string allBytes;
  for (int value = 0; value < 256; ++value) {
    allBytes += static_cast<char>(value);
  }
  const std::vector<std::string> texts = {
      "",
      "a",
      "ends in blanks   ",
      "        ",  // blanks only, more than one block's fill
      "nul\0inside\0"s,
      "\0"s,
      "]blowfish",
      "blowfish[",
      "blowfish[inner]blowfish",
      "]blowfish      ",
      "crypt:00112233",
      allBytes,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(oracle::ToHex(text));
    const std::string sealed = Seal("round trip", text);
    EXPECT_EQ(sealed, oracle::Seal(oracle::CipherKey("round trip", mSuffix), text));
    EXPECT_EQ(Unseal("round trip", sealed), text);
  }
}

TEST_P(SealedTextTest, RandomTextsAndKeysMatchTheModel) {
  std::mt19937_64 generator = oracle::SeededGenerator();
  const auto below = [&generator](std::size_t aBound) {
    return static_cast<std::size_t>(generator() % aBound);
  };
  for (int round = 0; round < 200; ++round) {
    const std::string key = oracle::RandomBytes(generator, below(70));
    const std::string text = oracle::RandomBytes(generator, below(90));
    SCOPED_TRACE("key " + oracle::ToHex(key) + " text " + oracle::ToHex(text));
    const std::string sealed = Seal(key, text);
    const std::string cipherKey = oracle::CipherKey(key, mSuffix);
    if (!cipherKey.empty()) {
      EXPECT_EQ(sealed, oracle::Seal(cipherKey, text));
    }
    EXPECT_EQ(Unseal(key, sealed), text);
  }
}

TEST_P(SealedTextTest, SealingIsDeterministicEcb) {
  // Frame bytes 16..31 are all 'y': blocks 2 and 3 are equal, and so are their hex groups.
  const std::string text = Repeat("x", 7) + Repeat("y", 16);
  const std::string sealed = Seal("ecb", text);
  EXPECT_EQ(Seal("ecb", text), sealed);
  EXPECT_EQ(sealed.substr(32, 16), sealed.substr(48, 16));
  EXPECT_NE(sealed.substr(16, 16), sealed.substr(32, 16));
}

TEST_P(SealedTextTest, SealedHexOpensInAnyCase) {
  const std::string sealed = Seal("case", "Case does not matter");
  std::string upper = sealed;
  std::string mixed = sealed;
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(sealed[i])));
    if (i % 3 == 0) {
      mixed[i] = upper[i];
    }
  }
  ASSERT_NE(upper, sealed);
  EXPECT_EQ(Unseal("case", upper), "Case does not matter");
  EXPECT_EQ(Unseal("case", mixed), "Case does not matter");
}

// Frames that Seal never makes, built with the model, to show each acceptance test and the cut.
TEST_P(SealedTextTest, FramesOpenOnlyWithBothMarkers) {
  const std::string cipherKey = oracle::CipherKey("frames", mSuffix);
  struct Case {
    const char* what;
    std::string frame;
    std::string opened;
  };
  const Case cases[] = {
      {"all trailing blanks go, not only seven", "blowfish[abc]blowfish" + Repeat(" ", 11), "abc"},
      {"exactly the markers", "blowfish[]blowfish      ", ""},
      {"cut by position, inner markers kept", "blowfish[a]blowfish[b]blowfish" + Repeat(" ", 2),
       "a]blowfish[b"},
      {"17 bytes after the blanks go", "blowfish]blowfish" + Repeat(" ", 7), ""},
      {"opening marker missing", "Blowfish[abcd]blowfish  ", ""},
      {"closing marker missing", "blowfish[abcd]blowfisH  ", ""},
      {"fill other than blanks", "blowfish[abc]blowfish\0\0\0"s, ""},
      {"blanks before the fill stay in the text", "blowfish[ab ]blowfish" + Repeat(" ", 3), "ab "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.frame.size() % 8, 0u);
    const std::string sealed = oracle::SealFrame(cipherKey, c.frame);
    EXPECT_EQ(Unseal("frames", sealed), c.opened);
  }
}

TEST_P(SealedTextTest, TextsThatDoNotOpenGiveTheEmptyText) {
  const std::string sealed = Seal("right key", "secret");
  const std::string cases[] = {
      "",
      sealed.substr(1),             // odd length
      sealed.substr(0, 46) + "g0",  // not a hex digit
      sealed.substr(0, 46) + " 0",  // blank
      Repeat("0", 16),              // one block: shorter than the markers
      Repeat("f", 32),              // two blocks
      sealed.substr(0, 32),         // truncated to two blocks
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Unseal("right key", text), "");
  }
  EXPECT_EQ(Unseal("wrong key", sealed), "");
  EXPECT_EQ(Unseal("right key", sealed), "secret");
}

TEST_P(SealedTextTest, AByteCountNotAMultipleOf8RaisesTheCipherMessage) {
  for (const std::string hex : {"00", "0011223344", "00112233445566778899"}) {
    SCOPED_TRACE(hex);
    std::string text = "former content";
    try {
      zsealing::UnsealText("key", mSuffix, hex, text);
      ADD_FAILURE() << "no exception";
    } catch (const char* message) {
      EXPECT_STREQ(message, kBlowfishLengthMessage);
    }
    EXPECT_EQ(text, "");
  }
}

// ---- A kept key and the one-pass forms ----

// One SealingKey loaded again and again seals as a cipher keyed afresh for each key would; not
// loaded, it seals with the initial tables (the leading-NUL seal above).
TEST_P(SealedTextTest, AKeptKeyFollowsEveryLoad) {
  zsealing::SealingKey key;
  EXPECT_FALSE(key.IsLoaded());
  std::string sealed;
  zsealing::SealText(key, "", sealed);
  EXPECT_EQ(sealed, "65ac89778383e75676fbc59234b0626fe26ede749f8a070e");

  const std::string keys[] = {"first", "", Repeat("twelve", 12), Repeat("fifty-six", 60), "first"};
  for (const std::string& keyText : keys) {
    SCOPED_TRACE(keyText);
    key.Load(keyText, mSuffix);
    EXPECT_TRUE(key.IsLoaded());
    zsealing::SealText(key, "kept", sealed);
    EXPECT_EQ(sealed, oracle::Seal(oracle::CipherKey(keyText, mSuffix), "kept"));
    std::string opened;
    EXPECT_EQ(zsealing::UnsealText(key, sealed, opened), "kept");
  }
  key.Unload();
  EXPECT_FALSE(key.IsLoaded());
  zsealing::SealText(key, "", sealed);
  EXPECT_EQ(sealed, "65ac89778383e75676fbc59234b0626fe26ede749f8a070e");
}

// Frames around and across the pass's chunks: the hex written into given room, nothing past it,
// and opened in one work buffer.
TEST_P(SealedTextTest, FramesAcrossChunksSealAndOpenInOnePass) {
  zsealing::SealingKey key;
  key.Load("chunks", mSuffix);
  const std::string cipherKey = oracle::CipherKey("chunks", mSuffix);
  constexpr std::size_t kChunk = zsealing::kSealChunk;
  for (const std::size_t frame : {kChunk - 8, kChunk, kChunk + 8, 2 * kChunk, 3 * kChunk + 24}) {
    SCOPED_TRACE(frame);
    const std::string text = Repeat("0123456789abcdefghijklmnopqrstuvwxyz", frame - 18);
    std::string room(2 * frame + 1, '#');
    zsealing::SealText(key, text, &room[0]);
    EXPECT_EQ(room.back(), '#');
    room.pop_back();
    EXPECT_EQ(room, oracle::Seal(cipherKey, text));

    ByteBuffer work;
    EXPECT_EQ(zsealing::UnsealText(key, room, work), text);
    EXPECT_GE(work.Size(), frame);  // and the cipher's room
  }
}

// Digits are checked all through the text, chunk after chunk: a bad one in a later chunk still
// means "does not open", also when the byte count would make the cipher refuse.
TEST_P(SealedTextTest, ABadDigitInALaterChunkStillMeansDoesNotOpen) {
  zsealing::SealingKey key;
  key.Load("chunks", mSuffix);
  std::string sealed;
  zsealing::SealText(key, Repeat("t", 3 * zsealing::kSealChunk), sealed);
  std::string bad = sealed;
  bad[bad.size() - 10] = 'x';  // in the last chunk, and kept when the text is cut below
  ByteBuffer work;
  EXPECT_EQ(zsealing::UnsealText(key, bad, work), "");
  const std::string unaligned = bad.substr(0, bad.size() - 4);  // 2 bytes fewer
  EXPECT_EQ(zsealing::UnsealText(key, unaligned, work), "");
  EXPECT_THROW(zsealing::UnsealText(key, sealed.substr(0, sealed.size() - 4), work), const char*);
}

// ---- The longest sealed text: a limit passed in place of 2^31 - 1 hex digits ----

TEST(SealedLengthLimitTest, SealingRefusesWhatUnsealingCouldNotTake) {
  using zsealing::testhooks::SealTextWithin;
  std::string sealed = "former content";
  EXPECT_THROW(SealTextWithin(79, "key", kSuffixA, std::string(15, 'x'), sealed),
               std::length_error);  // 80 digits
  EXPECT_EQ(sealed, "former content");
  SealTextWithin(64, "key", kSuffixA, std::string(14, 'x'), sealed);  // 64 digits
  EXPECT_EQ(sealed, oracle::Seal(oracle::CipherKey("key", kSuffixA), std::string(14, 'x')));
}

TEST(SealedLengthLimitTest, UnsealingRefusesLongerTexts) {
  using zsealing::testhooks::UnsealTextWithin;
  const std::string sealed = oracle::Seal(oracle::CipherKey("key", kSuffixA), "fits");  // 48
  std::string text = "former content";
  EXPECT_THROW(UnsealTextWithin(47, "key", kSuffixA, sealed, text), std::length_error);
  EXPECT_EQ(text, "");
  UnsealTextWithin(48, "key", kSuffixA, sealed, text);
  EXPECT_EQ(text, "fits");
}

TEST(SealedLengthLimitTest, TheRealLimitIsTheDecodersCount) {
  EXPECT_EQ(zsealing::kMaxSealedLength, 2147483647u);
  // The longest text that still seals: its frame is the largest multiple of 8 whose hex fits.
  const std::size_t longest = (zsealing::kMaxSealedLength / 2) / 8 * 8 - 18;
  EXPECT_LE(SealedLength(longest), zsealing::kMaxSealedLength);
  EXPECT_GT(SealedLength(longest + 1), zsealing::kMaxSealedLength);
}

}  // namespace
