// Blowfish against published vectors and against OpenSSL's implementation, plus the rules this
// class adds on top of the algorithm: key bounds, little-endian halves, the length exception.

#include "cipher/Blowfish.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits per byte, so "0113" gives {0x01, 0x13}. The loop looks at the second character
// only once the first is known not to be the terminator; a lone last digit is dropped. std::stoul
// throws if a pair does not start with a number.
Bytes FromHex(const char* aHex) {
  Bytes out;
  for (std::size_t i = 0; aHex[i] != '\0' && aHex[i + 1] != '\0'; i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(aHex + i, 2), nullptr, 16)));
  }
  return out;
}

// Copies every byte, zero bytes included, but callers hand the result on through c_str(), where a
// zero byte would end the key early. CheckVector therefore asserts that there is none, and the
// differential test never draws one.
std::string KeyText(const Bytes& aKey) { return std::string(aKey.begin(), aKey.end()); }

// Published vectors write each half most significant byte first; a buffer block of ours holds
// each half least significant byte first. The mapping is its own inverse.
Bytes ReverseHalves(const Bytes& aBlocks) {
  Bytes out(aBlocks.size());
  for (std::size_t i = 0; i < aBlocks.size(); ++i) {
    // i & ~3 is the start of the half and 3 - (i & 3) the mirrored place in it: byte 5 comes from
    // 4 + 3 - 1 = 6, and byte 6 from 5. The size must be a multiple of 4, or a short last group
    // would read past the end.
    out[i] = aBlocks[(i & ~std::size_t{3}) + 3 - (i & 3)];
  }
  return out;
}

// OpenSSL as the independent oracle: ECB block by block, big-endian halves.
Bytes OpenSslEcb(const Bytes& aKey, const Bytes& aIn, int aMode) {
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(aKey.size()), aKey.data());
  Bytes out(aIn.size());
  // Each call handles exactly 8 bytes, so aIn must hold whole blocks; empty input never enters the
  // loop and gives an empty result.
  for (std::size_t off = 0; off < aIn.size(); off += 8) {
    BF_ecb_encrypt(aIn.data() + off, out.data() + off, &key, aMode);
  }
  return out;
}

bool SameTables(const Blowfish& aA, const Blowfish& aB) {
  return std::memcmp(aA.PArray(), aB.PArray(), sizeof(Blowfish::PArrayWords)) == 0 &&
         std::memcmp(aA.SBoxes(), aB.SBoxes(), sizeof(Blowfish::SBoxWords)) == 0;
}

// The sizes come from OpenSSL's arrays. Its S is one flat run of 4 * 256 words, so this comparison
// relies on our four boxes lying one after another in the same order, with words of the same
// width.
bool SameTables(const Blowfish& aA, const BF_KEY& aB) {
  return std::memcmp(aA.PArray(), aB.P, sizeof(aB.P)) == 0 &&
         std::memcmp(aA.SBoxes(), aB.S, sizeof(aB.S)) == 0;
}

// Exact-length heap copy, so that a one-byte overrun trips the sanitizer.
std::unique_ptr<std::uint8_t[]> ExactCopy(const Bytes& aBytes) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[aBytes.size()]);
  // data() of an empty vector may be null, which memcpy must not be given even for zero bytes. The
  // zero-length new[] still returns a non-null pointer, so empty buffers reach the cipher with a
  // real address.
  if (!aBytes.empty()) {
    std::memcpy(out.get(), aBytes.data(), aBytes.size());
  }
  return out;
}

Bytes Encipher(const Blowfish& aCipherIn, const Bytes& aIn) {
  // The buffer call runs on a copy, so one const object can serve many calls. A test that wants to
  // see the tables after a buffer call has to make that call on its own object instead.
  Blowfish cipher = aCipherIn;
  auto buf = ExactCopy(aIn);
  cipher.EncipherBuffer(buf.get(), static_cast<std::uint32_t>(aIn.size()));
  return Bytes(buf.get(), buf.get() + aIn.size());
}

Bytes Decipher(const Blowfish& aCipherIn, const Bytes& aIn) {
  Blowfish cipher = aCipherIn;
  auto buf = ExactCopy(aIn);
  cipher.DecipherBuffer(buf.get(), static_cast<std::uint32_t>(aIn.size()));
  return Bytes(buf.get(), buf.get() + aIn.size());
}

Blowfish Keyed(const char* aKey) {
  Blowfish cipher;
  cipher.SetCipherKey(aKey);
  return cipher;
}

// Base 0 lets the variable be decimal, 0x hexadecimal or, with a leading 0, octal; text without a
// number gives 0. The seed is printed whichever way it was obtained, so that a failed random run
// can be repeated by setting the variable to it.
std::uint32_t Seed() {
  const char* env = std::getenv("ZOLVANE_SEED");
  const std::uint32_t seed = env != nullptr
                                 ? static_cast<std::uint32_t>(std::strtoul(env, nullptr, 0))
                                 : std::random_device{}();
  std::printf("ZOLVANE_SEED=%u\n", seed);
  return seed;
}

// ---------------------------------------------------------------------------------------------
// Initial tables

TEST(BlowfishTables, InitialWordsStartAndEndWithThePublishedAnchors) {
  // Checks both ends of the P-array, the first word of each S-box and the very last word, so a
  // table that is shifted, or whose boxes are swapped, shows up here and not only as wrong
  // ciphertext.
  const Blowfish cipher;
  const auto& p = cipher.PArray();
  const auto& s = cipher.SBoxes();
  EXPECT_EQ(p[0], 0x243F6A88u);
  EXPECT_EQ(p[1], 0x85A308D3u);
  EXPECT_EQ(p[2], 0x13198A2Eu);
  EXPECT_EQ(p[17], 0x8979FB1Bu);
  EXPECT_EQ(s[0][0], 0xD1310BA6u);
  EXPECT_EQ(s[1][0], 0x4B7A70E9u);
  EXPECT_EQ(s[2][0], 0xE93D5A68u);
  EXPECT_EQ(s[3][0], 0x3A39CE37u);
  EXPECT_EQ(s[3][255], 0x3AC372E6u);
}

TEST(BlowfishTables, ResetAndEmptyKeysGiveTheInitialTables) {
  const Blowfish fresh;
  Blowfish cipher = Keyed("something");
  // Without this the reset check below would prove nothing: it would also pass if keying had left
  // the tables as they were.
  ASSERT_FALSE(SameTables(cipher, fresh));
  cipher.ResetTables();
  EXPECT_TRUE(SameTables(cipher, fresh));

  struct Case {
    const char* name;
    const char* key;
  };
  // The third literal starts with its terminator, so it reads as an empty string whatever follows.
  // Each case starts from a keyed object, so the initial tables can only come back if SetCipherKey
  // restores them.
  for (const Case& k : {Case{"null", nullptr}, Case{"empty", ""}, Case{"zero first", "\0abc"}}) {
    SCOPED_TRACE(k.name);
    Blowfish c = Keyed("something");
    c.SetCipherKey(k.key);
    EXPECT_TRUE(SameTables(c, fresh));
  }
}

// ---------------------------------------------------------------------------------------------
// Published vectors (Eric Young's Blowfish ECB set; the entries whose key holds a zero byte are
// left out, since a zero byte ends our key). Each is first confirmed with OpenSSL, so a mistyped
// vector fails as such instead of passing or failing for the wrong reason.

struct Vector {
  // All three are hexadecimal text, 16 digits for 8 bytes, in the published byte order;
  // ReverseHalves turns plain and cipher into buffer order, while the key bytes are used as they
  // stand.
  const char* key;
  const char* plain;
  const char* cipher;
};

constexpr Vector kEcbVectors[] = {
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Same source, the variable-key-length set: prefixes of one 24-byte key enciphering one block.
// Prefixes of 17 bytes and more reach its zero byte, so only lengths 1 to 16 apply here.
constexpr const char* kVariableKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
constexpr const char* kVariablePlain = "FEDCBA9876543210";
// Entry n - 1 belongs to the key made of the first n bytes, so the order of the entries carries
// the key length.
constexpr const char* kVariableCipher[16] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
};

// The ASSERT lines return from this function only, so the calling loop still goes on to the next
// vector. The vector is then tried through the buffer operations and again through the block
// operations.
void CheckVector(const Bytes& aKey, const Bytes& aPlain, const Bytes& aCipher) {
  ASSERT_EQ(std::memchr(aKey.data(), 0, aKey.size()), nullptr) << "key holds a zero byte";
  ASSERT_EQ(OpenSslEcb(aKey, aPlain, BF_ENCRYPT), aCipher) << "vector disagrees with OpenSSL";

  const Blowfish cipher = Keyed(KeyText(aKey).c_str());
  EXPECT_EQ(Encipher(cipher, ReverseHalves(aPlain)), ReverseHalves(aCipher));
  EXPECT_EQ(Decipher(cipher, ReverseHalves(aCipher)), ReverseHalves(aPlain));

  // The block operations see the halves as numbers, so the vector's big-endian words go
  // straight in.
  auto be32 = [](const Bytes& aB, std::size_t aOff) {
    // Each byte is widened before its shift, because a plain byte would be promoted to signed int
    // and 0xFE << 24 does not fit there. Bytes 01 23 45 67 give 0x01234567.
    return (std::uint32_t{aB[aOff]} << 24) | (std::uint32_t{aB[aOff + 1]} << 16) |
           (std::uint32_t{aB[aOff + 2]} << 8) | std::uint32_t{aB[aOff + 3]};
  };
  std::uint32_t l = be32(aPlain, 0);
  std::uint32_t r = be32(aPlain, 4);
  cipher.EncipherBlock(l, r);
  EXPECT_EQ(l, be32(aCipher, 0));
  EXPECT_EQ(r, be32(aCipher, 4));
  // l and r were overwritten in place and now hold the ciphertext, so this call needs no new input
  // and has to lead back to the plain halves.
  cipher.DecipherBlock(l, r);
  EXPECT_EQ(l, be32(aPlain, 0));
  EXPECT_EQ(r, be32(aPlain, 4));
}

TEST(BlowfishVectors, PublishedEcbVectorsInBothDirections) {
  for (const Vector& v : kEcbVectors) {
    SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
    CheckVector(FromHex(v.key), FromHex(v.plain), FromHex(v.cipher));
  }
}

TEST(BlowfishVectors, PublishedVariableKeyLengthVectors) {
  const Bytes fullKey = FromHex(kVariableKey);
  for (std::size_t n = 1; n <= 16; ++n) {
    SCOPED_TRACE("key length " + std::to_string(n));
    CheckVector(Bytes(fullKey.begin(), fullKey.begin() + static_cast<std::ptrdiff_t>(n)),
                FromHex(kVariablePlain), FromHex(kVariableCipher[n - 1]));
  }
}

// ---------------------------------------------------------------------------------------------
// Block layout and ECB behaviour

TEST(BlowfishBuffer, UnkeyedZeroBlock) {
  const Bytes zeros(8, 0);
  // In buffer order: the first half, read as a number, is 0x706D9FCC.
  const Bytes expected = {0xcc, 0x9f, 0x6d, 0x70, 0x3a, 0xd2, 0x92, 0x17};
  // The cast gives both list elements the type const char*; a bare nullptr next to "" would leave
  // the loop without a single element type to deduce.
  for (const char* key : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(key == nullptr ? "null key" : "empty key");
    const Blowfish cipher = Keyed(key);
    EXPECT_EQ(Encipher(cipher, zeros), expected);
    EXPECT_EQ(Decipher(cipher, expected), zeros);
  }
  EXPECT_EQ(Encipher(Blowfish(), zeros), expected);
}

TEST(BlowfishBuffer, HalvesAreLittleEndian) {
  const Blowfish cipher = Keyed("byte order");
  // Chosen so that the low byte first gives 1, 2, 3, 4 and then 5, 6, 7, 8, the buffer enciphered
  // below. The block result, taken apart the same way, must equal the buffer result.
  std::uint32_t l = 0x04030201;
  std::uint32_t r = 0x08070605;
  cipher.EncipherBlock(l, r);
  const Bytes expected = {static_cast<std::uint8_t>(l),       static_cast<std::uint8_t>(l >> 8),
                          static_cast<std::uint8_t>(l >> 16), static_cast<std::uint8_t>(l >> 24),
                          static_cast<std::uint8_t>(r),       static_cast<std::uint8_t>(r >> 8),
                          static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(r >> 24)};
  EXPECT_EQ(Encipher(cipher, {1, 2, 3, 4, 5, 6, 7, 8}), expected);
}

TEST(BlowfishBuffer, EcbBlocksAreIndependentAndTablesUnchanged) {
  // Twelve blocks: on 64-bit targets a run of seven interleaved blocks, one of four, and one left
  // over (every path of the buffer operations; three runs of four on 32-bit ones). Equal plain
  // blocks, in every position, give equal cipher blocks.
  constexpr int kBlocks = 12;
  Bytes plain;
  for (int i = 0; i < kBlocks; ++i) {
    // Blocks 0, 3, 6 and 9 share the fill 0x5A; the other eight are filled with their own index,
    // which never reaches 0x5A, so they differ from those four and from each other.
    const std::uint8_t fill = (i % 3 == 0) ? 0x5A : static_cast<std::uint8_t>(i);
    plain.insert(plain.end(), 8, fill);
  }
  Blowfish cipher = Keyed("independent blocks");
  const Blowfish before = cipher;
  const Bytes sealed = Encipher(cipher, plain);
  for (int i = 3; i < kBlocks; i += 3) {
    EXPECT_TRUE(std::equal(sealed.begin(), sealed.begin() + 8, sealed.begin() + 8 * i));
  }
  for (int i = 0; i < kBlocks; ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const Bytes one(plain.begin() + 8 * i, plain.begin() + 8 * i + 8);
    // Enciphering a block alone must give what it gave among its neighbours, which fails if
    // interleaved blocks mix or are written back in the wrong order.
    EXPECT_EQ(Encipher(cipher, one), Bytes(sealed.begin() + 8 * i, sealed.begin() + 8 * i + 8));
  }
  auto buf = ExactCopy(sealed);
  // Called on the object itself and not through Decipher, so the table comparison below looks at
  // the object that did the work.
  cipher.DecipherBuffer(buf.get(), static_cast<std::uint32_t>(sealed.size()));
  EXPECT_EQ(Bytes(buf.get(), buf.get() + sealed.size()), plain);
  EXPECT_TRUE(SameTables(cipher, before));
}

TEST(BlowfishBuffer, LengthZeroTouchesNothing) {
  Blowfish cipher = Keyed("zero");
  EXPECT_NO_THROW(cipher.EncipherBuffer(nullptr, 0));
  EXPECT_NO_THROW(cipher.DecipherBuffer(nullptr, 0));
}

TEST(BlowfishBuffer, LengthNotAMultipleOfEightThrowsBeforeTouchingAnything) {
  const Blowfish cipher = Keyed("length rule");
  // The lengths sit around one and two blocks, and 33 is four whole blocks plus one byte: an
  // implementation that noticed the remainder only after those blocks would already have changed
  // the buffer.
  for (std::uint32_t length : {1u, 7u, 9u, 15u, 17u, 33u}) {
    for (bool encipher : {true, false}) {
      SCOPED_TRACE((encipher ? "encipher, length " : "decipher, length ") + std::to_string(length));
      Bytes original(length);
      for (std::uint32_t i = 0; i < length; ++i) {
        original[i] = static_cast<std::uint8_t>(0x30 + i);
      }
      auto buf = ExactCopy(original);
      Blowfish c = cipher;
      // Stays null unless a const char* is caught, so it also tells that nothing was thrown. An
      // exception of another type is not caught here and is reported by the test framework.
      const char* message = nullptr;
      try {
        if (encipher) {
          c.EncipherBuffer(buf.get(), length);
        } else {
          c.DecipherBuffer(buf.get(), length);
        }
      } catch (const char* thrown) {
        message = thrown;
      }
      ASSERT_NE(message, nullptr) << "no const char* thrown";
      EXPECT_STREQ(message,
                   "Blowfish requires the input to be a multiple of 8 bytes (64 bits) to work.");
      // Compares addresses, not text: the thrown pointer must be that of kBlowfishLengthMessage
      // itself.
      EXPECT_EQ(message, static_cast<const char*>(kBlowfishLengthMessage));
      EXPECT_EQ(Bytes(buf.get(), buf.get() + length), original);
      EXPECT_TRUE(SameTables(c, cipher));
      // Still usable afterwards.
      EXPECT_EQ(Encipher(c, Bytes(8, 1)), Encipher(cipher, Bytes(8, 1)));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Key handling

TEST(BlowfishKey, LongKeysAreCutAtFiftySixBytes) {
  std::string key56;
  for (int i = 0; i < 56; ++i) {
    // Gives letters only, hence no zero byte: i = 0 is 'A', i = 26 is 'A' again, and from 32 on
    // the added 32 makes them lower case, so i = 32 is 0x41 + 6 + 32 = 'g'.
    key56 += static_cast<char>(0x41 + i % 26 + (i & 32));
  }
  const Blowfish k56 = Keyed(key56.c_str());

  // The lengths are 57, one past the limit, and 256, which would be 0 if a length were held in
  // eight bits.
  for (const std::string& longer : {key56 + "X", key56 + std::string(200, 'Q')}) {
    SCOPED_TRACE("length " + std::to_string(longer.size()));
    EXPECT_TRUE(SameTables(Keyed(longer.c_str()), k56));
  }

  std::string lastChanged = key56;
  // Index 55 is the last byte that counts. A cut at 55 bytes or fewer would pass the loop above
  // but fail here.
  lastChanged[55] = '#';
  EXPECT_FALSE(SameTables(Keyed(lastChanged.c_str()), k56));

  // All 56 bytes count the way OpenSSL counts them.
  BF_KEY reference;
  BF_set_key(&reference, 56, reinterpret_cast<const unsigned char*>(key56.data()));
  EXPECT_TRUE(SameTables(k56, reference));
}

TEST(BlowfishKey, AZeroByteEndsTheKey) {
  const char inner[] = "abc\0def";
  EXPECT_TRUE(SameTables(Keyed(inner), Keyed("abc")));
  // Shows that "def" would change the tables if it were read, so the equality above does mean that
  // reading stopped at the zero byte.
  EXPECT_FALSE(SameTables(Keyed("abc"), Keyed("abcdef")));
}

TEST(BlowfishKey, AKeyWrittenTwiceGivesTheSameTables) {
  for (const char* key : {"k", "key", "\xff\x80\x01 bytes", "twenty-eight bytes long key!"}) {
    SCOPED_TRACE(key);
    const std::string twice = std::string(key) + key;
    // The key schedule repeats the key over the P-array, so "k" and "kk" feed it the same bytes.
    // That holds only while the doubled key is not cut at 56, which the 28-byte key reaches
    // exactly.
    ASSERT_LE(twice.size(), 56u);
    EXPECT_TRUE(SameTables(Keyed(twice.c_str()), Keyed(key)));
  }
}

TEST(BlowfishKey, RekeyingEqualsKeyingAFreshObject) {
  Blowfish cipher;
  cipher.SetCipherKey("first key, rather long so that it differs in every word");
  // Keying has to start from the initial tables each time; otherwise traces of the longer first
  // key, or of the same key set once before, would show in the comparisons.
  cipher.SetCipherKey("second");
  EXPECT_TRUE(SameTables(cipher, Keyed("second")));
  cipher.SetCipherKey("second");
  EXPECT_TRUE(SameTables(cipher, Keyed("second")));
}

// ---------------------------------------------------------------------------------------------
// Differential check against OpenSSL: random keys of 1 to 56 non-zero bytes, random buffers of
// 0 to 40 blocks (covering the interleaved path and every remainder), both directions, in place.

TEST(BlowfishDifferential, MatchesOpenSslOverRandomKeysAndBuffers) {
  std::mt19937 rng(Seed());
  std::uniform_int_distribution<int> keyLength(1, 56);
  // Starts at 1 because a zero byte would end our key but not OpenSSL's. The distributions draw
  // int, since the standard does not allow them a byte type.
  std::uniform_int_distribution<int> keyByte(1, 255);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> blockCount(0, 40);

  for (int round = 0; round < 200; ++round) {
    Bytes key(static_cast<std::size_t>(keyLength(rng)));
    for (auto& b : key) {
      b = static_cast<std::uint8_t>(keyByte(rng));
    }
    Bytes data(8 * static_cast<std::size_t>(blockCount(rng)));
    for (auto& b : data) {
      b = static_cast<std::uint8_t>(anyByte(rng));
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", key length " + std::to_string(key.size()) +
                 ", data length " + std::to_string(data.size()));

    BF_KEY reference;
    BF_set_key(&reference, static_cast<int>(key.size()), key.data());
    Blowfish cipher = Keyed(KeyText(key).c_str());
    // Checked before the data, so that a mismatch further down points to the buffer operations and
    // not to the key schedule.
    ASSERT_TRUE(SameTables(cipher, reference));

    const auto length = static_cast<std::uint32_t>(data.size());
    auto buf = ExactCopy(data);
    cipher.EncipherBuffer(buf.get(), length);
    const Bytes sealed(buf.get(), buf.get() + length);
    // The data goes into OpenSSL's byte order and the result comes back out of it, both through
    // ReverseHalves, as the mapping undoes itself.
    ASSERT_EQ(sealed, ReverseHalves(OpenSslEcb(key, ReverseHalves(data), BF_ENCRYPT)));

    // Deciphering arbitrary data, not only our own output.
    auto other = ExactCopy(data);
    cipher.DecipherBuffer(other.get(), length);
    ASSERT_EQ(Bytes(other.get(), other.get() + length),
              ReverseHalves(OpenSslEcb(key, ReverseHalves(data), BF_DECRYPT)));

    cipher.DecipherBuffer(buf.get(), length);
    ASSERT_EQ(Bytes(buf.get(), buf.get() + length), data);
  }
}

}  // namespace
