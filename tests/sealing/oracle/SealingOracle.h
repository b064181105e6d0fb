// An independent model of sealed texts for the tests: the frame, the key join and the hex form
// written out again here, and the cipher taken from OpenSSL's Blowfish. OpenSSL reads each
// block's halves most significant byte first, the library least significant first, so the four
// bytes of each half are reversed on the way in and out.
#ifndef ZOLVANE_TESTS_SEALING_SEALINGORACLE_H
#define ZOLVANE_TESTS_SEALING_SEALINGORACLE_H

#include <openssl/blowfish.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace oracle {

// The bytes that key the cipher for a key text joined with a suffix: up to the first NUL, at most
// 56. Empty means "not keyed at all", which OpenSSL cannot model.
inline std::string CipherKey(const std::string& aKey, const std::string& aSuffix) {
  std::string joined = aKey + aSuffix;
  joined = joined.substr(0, joined.find('\0'));
  return joined.substr(0, 56);
}

// "blowfish[" text "]blowfish" and blanks to a multiple of 8.
inline std::string Frame(const std::string& aText) {
  std::string frame = "blowfish[" + aText + "]blowfish";
  frame.append((8 - frame.size() % 8) % 8, ' ');
  return frame;
}

inline std::string ToHex(const std::string& aBytes) {
  std::string hex;
  char pair[3];
  for (const char byte : aBytes) {
    std::snprintf(pair, sizeof pair, "%02x",
                  static_cast<unsigned>(static_cast<unsigned char>(byte)));
    hex += pair;
  }
  return hex;
}

// ECB over aData (a multiple of 8 bytes) with OpenSSL, halves byte-reversed; aCipherKey 1 to 72
// bytes, handed to BF_set_key as it is (OpenSSL itself would take up to 72).
inline std::string Cipher(const std::string& aCipherKey, std::string aData, bool aEncrypt) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(aCipherKey.size()),
             reinterpret_cast<const unsigned char*>(aCipherKey.data()));
  unsigned char block[8];
  for (std::size_t offset = 0; offset + 8 <= aData.size(); offset += 8) {
    for (int i = 0; i < 8; ++i) {
      block[i] = static_cast<unsigned char>(
          aData[offset + static_cast<std::size_t>((i & ~3) + 3 - (i & 3))]);
    }
    BF_ecb_encrypt(block, block, &schedule, aEncrypt ? BF_ENCRYPT : BF_DECRYPT);
    for (int i = 0; i < 8; ++i) {
      aData[offset + static_cast<std::size_t>((i & ~3) + 3 - (i & 3))] =
          static_cast<char>(block[i]);
    }
  }
  return aData;
}

// The hex of an arbitrary plain frame (a multiple of 8 bytes), for frames Seal never makes.
inline std::string SealFrame(const std::string& aCipherKey, const std::string& aFrame) {
  return ToHex(Cipher(aCipherKey, aFrame, true));
}

// The sealed hex of aText under aCipherKey (the already joined and bounded key bytes).
inline std::string Seal(const std::string& aCipherKey, const std::string& aText) {
  return SealFrame(aCipherKey, Frame(aText));
}

// A seeded generator; the seed comes from ZOLVANE_TEST_SEED when set, and is printed.
inline std::mt19937_64 SeededGenerator() {
  std::uint64_t seed = 0x5ea1ed7e575eedULL;
  if (const char* given = std::getenv("ZOLVANE_TEST_SEED")) {
    seed = std::strtoull(given, nullptr, 0);
  }
  std::printf("sealing test seed: %llu (set ZOLVANE_TEST_SEED to repeat)\n",
              static_cast<unsigned long long>(seed));
  return std::mt19937_64(seed);
}

inline std::string RandomBytes(std::mt19937_64& aGenerator, std::size_t aLength) {
  std::string bytes(aLength, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(aGenerator() & 0xff);
  }
  return bytes;
}

}  // namespace oracle

#endif  // ZOLVANE_TESTS_SEALING_SEALINGORACLE_H
