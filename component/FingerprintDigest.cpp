// Fingerprint arithmetic; the contract is in FingerprintDigest.h.
#include "FingerprintDigest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FingerprintConstants.h"
#include "FingerprintDigestTesting.h"
#include "bytes/ByteOrder.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "sealing/Hex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The short-text shape. MD5 pads a message with 0x80, zeros and its 8-byte bit count to a
// whole number of 64-byte blocks, so salt and text together of at most 55 bytes are one
// block: texts of up to kOneBlockText bytes. Its digest, 16 bytes, is in turn always one
// SHA-1 block. Both blocks are built here directly and compressed once each, which is the
// same arithmetic as the incremental digests without their state keeping.
constexpr std::size_t kMd5BlockBytes = 64;
constexpr std::size_t kMd5LengthBytes = 8;
constexpr std::size_t kOneBlockText =
    kMd5BlockBytes - kMd5LengthBytes - 1 - kFingerprintSaltLength;

// The salted MD5 digest of a text of at most kOneBlockText bytes, as the four words SHA-1
// reads from its 16 bytes (each most significant byte first).
//
// The block's words are formed as values: the salt's first word is a constant, a word that
// lies wholly in the text is one load of the caller's bytes, and only the words where
// the salt meets the text and where the text meets the padding are put together byte by
// byte. Building the block in a byte buffer instead would have MD5 read words that span
// several of the buffer's recent stores, which the processor cannot forward and so waits
// for, at the start of the digest's chain of dependent steps.
void SaltedMd5OneBlock(const unsigned char* text, std::size_t length, std::uint32_t md5Words[4]) {
  const std::size_t end = kFingerprintSaltLength + length;  // message bytes before 0x80
  // Byte `at` of the padded message, below its bit count.
  const auto byteAt = [&](std::size_t at) -> std::uint32_t {
    if (at < kFingerprintSaltLength) {
      return kFingerprintSalt[at];
    }
    if (at < end) {
      return text[at - kFingerprintSaltLength];
    }
    return at == end ? 0x80u : 0u;
  };
  static_assert(kFingerprintSaltLength >= 4, "the block's first word is the salt's");
  constexpr std::uint32_t kFirstWord =
      static_cast<std::uint32_t>(kFingerprintSalt[0]) |
      (static_cast<std::uint32_t>(kFingerprintSalt[1]) << 8) |
      (static_cast<std::uint32_t>(kFingerprintSalt[2]) << 16) |
      (static_cast<std::uint32_t>(kFingerprintSalt[3]) << 24);
  std::uint32_t words[16] = {kFirstWord};
  const std::size_t lastWord = end / 4;  // the word that holds the 0x80
  for (std::size_t k = 1; k <= lastWord; ++k) {
    const std::size_t first = 4 * k;
    if (first >= kFingerprintSaltLength && first + 4 <= end) {
      words[k] = zbytes::LoadLe32(text + (first - kFingerprintSaltLength));
    } else {
      words[k] = byteAt(first) | (byteAt(first + 1) << 8) | (byteAt(first + 2) << 16) |
                 (byteAt(first + 3) << 24);
    }
  }
  // RFC 1321 section 3.2: the bit count, low word first; the high word is 0.
  words[14] = static_cast<std::uint32_t>(end * 8);
  Md5State state;
  Md5Begin(&state);
  Md5CompressWords(&state, words);
  // The digest's bytes are A..D least significant byte first.
  for (std::size_t i = 0; i < 4; ++i) {
    md5Words[i] = __builtin_bswap32(state.chain[i]);
  }
}

// Salt and text together up to this size are joined in one stack buffer and hashed by
// a single Md5Add. It covers the short texts the host sends most often, at the cost of
// one small copy.
constexpr std::size_t kJoinedBufferSize = 256;

// The MD5 digest of the salt followed by the text.
//
// A short text is joined to the salt on the stack and hashed in one call. A longer one
// is fed as the salt and then the text in pieces of at most maxPiece bytes: MD5 is
// incremental, so that is the same digest of the same bytes, without copying a large
// text a second time and without a count that Md5Add's int could not carry.
void SaltedMd5(const unsigned char* text, std::size_t length, std::size_t maxPiece,
               unsigned char md5[16]) {
  Md5State state;
  Md5Begin(&state);
  if (length <= kJoinedBufferSize - kFingerprintSaltLength) {
    // Aligned so that Md5Add compresses a full first block where it lies.
    alignas(16) unsigned char joined[kJoinedBufferSize];
    std::memcpy(joined, kFingerprintSalt, kFingerprintSaltLength);
    if (length != 0) {
      std::memcpy(joined + kFingerprintSaltLength, text, length);
    }
    Md5Add(&state, joined, static_cast<int>(kFingerprintSaltLength + length));
  } else {
    Md5Add(&state, kFingerprintSalt, static_cast<int>(kFingerprintSaltLength));
    while (length != 0) {
      const std::size_t piece = std::min(length, maxPiece);
      Md5Add(&state, text, static_cast<int>(piece));
      text += piece;
      length -= piece;
    }
  }
  Md5End(&state, md5);
}

// The digits of the fingerprint whose salted MD5 digest SHA-1 reads as `md5Words`.
void DigitsOfMd5(const std::uint32_t md5Words[4], char digits[kFingerprintDigits + 1]) {
  std::uint32_t words[5];
  SHA1::DigestOfSixteen(md5Words, words);
  // H0..H4 most significant byte first (the digest in FIPS 180-1 byte order), every byte
  // XORed with the mask.
  constexpr std::uint32_t kWordMask = 0x01010101u * kFingerprintMask;
#if defined(__SSE2__)
  // H0..H3 in one register: each word's bytes reversed (its 16-bit halves swapped, then the
  // bytes of each half) and masked, and all 40 digits formed in registers and stored at once:
  // no store and reload of the masked bytes, and no call into the hex codec for 20 bytes.
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
  first = _mm_shufflehi_epi16(_mm_shufflelo_epi16(first, 0xB1), 0xB1);
  first = _mm_or_si128(_mm_slli_epi16(first, 8), _mm_srli_epi16(first, 8));
  first = _mm_xor_si128(first, _mm_set1_epi32(static_cast<int>(kWordMask)));
  // H4 likewise, in the low four bytes of a second register.
  __m128i last = _mm_cvtsi32_si128(static_cast<int>(words[4] ^ kWordMask));
  last = _mm_shufflelo_epi16(last, 0xB1);
  last = _mm_or_si128(_mm_slli_epi16(last, 8), _mm_srli_epi16(last, 8));
  const __m128i lowNibbles = _mm_set1_epi8(0x0f);
  // Each nibble n becomes n + '0', plus 'a' - '0' - 10 more when n > 9 (as the hex codec's
  // SSE2 path does); interleaving the high nibbles with the low ones puts them first.
  const auto toDigits = [](__m128i aNibbles) {
    const __m128i isLetter = _mm_cmpgt_epi8(aNibbles, _mm_set1_epi8(9));
    const __m128i letterGap = _mm_and_si128(isLetter, _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(aNibbles, _mm_set1_epi8('0')), letterGap);
  };
  const auto high = [&](__m128i aBytes) {
    return _mm_and_si128(_mm_srli_epi16(aBytes, 4), lowNibbles);
  };
  const __m128i low = _mm_and_si128(first, lowNibbles);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits),
                   toDigits(_mm_unpacklo_epi8(high(first), low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + 16),
                   toDigits(_mm_unpackhi_epi8(high(first), low)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(digits + 32),
                   toDigits(_mm_unpacklo_epi8(high(last), _mm_and_si128(last, lowNibbles))));
#else
  unsigned char masked[20];
  for (std::size_t i = 0; i < 5; ++i) {
    zbytes::StoreBe32(masked + 4 * i, words[i] ^ kWordMask);
  }
  HexEncodeInto(masked, sizeof masked, digits);
#endif
  digits[kFingerprintDigits] = '\0';
}

}  // namespace

void FingerprintDigits(const unsigned char* text, std::size_t length,
                       char digits[kFingerprintDigits + 1]) {
  std::uint32_t md5Words[4];
  if (length <= kOneBlockText) {
    SaltedMd5OneBlock(text, length, md5Words);
  } else {
    unsigned char md5[16];
    SaltedMd5(text, length, kMaxMd5Piece, md5);
    for (std::size_t i = 0; i < 4; ++i) {
      md5Words[i] = zbytes::LoadBe32(md5 + 4 * i);
    }
  }
  DigitsOfMd5(md5Words, digits);
}

void FingerprintDigitsInPieces(const unsigned char* text, std::size_t length, std::size_t maxPiece,
                               char digits[kFingerprintDigits + 1]) {
  unsigned char md5[16];
  SaltedMd5(text, length, std::clamp<std::size_t>(maxPiece, 1, kMaxMd5Piece), md5);
  std::uint32_t md5Words[4];
  for (std::size_t i = 0; i < 4; ++i) {
    md5Words[i] = zbytes::LoadBe32(md5 + 4 * i);
  }
  DigitsOfMd5(md5Words, digits);
}
