// Fingerprint arithmetic; the contract is in FingerprintDigest.h.
#include "FingerprintDigest.h"

#include <algorithm>
#include <cstring>

#include "FingerprintConstants.h"
#include "FingerprintDigestTesting.h"
#include "bytes/ByteOrder.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "sealing/Hex.h"

namespace {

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

}  // namespace

void FingerprintDigits(const unsigned char* text, std::size_t length,
                       char digits[kFingerprintDigits + 1]) {
  FingerprintDigitsInPieces(text, length, kMaxMd5Piece, digits);
}

void FingerprintDigitsInPieces(const unsigned char* text, std::size_t length, std::size_t maxPiece,
                               char digits[kFingerprintDigits + 1]) {
  unsigned char md5[16];
  SaltedMd5(text, length, std::clamp<std::size_t>(maxPiece, 1, kMaxMd5Piece), md5);

  SHA1 sha;
  sha.Restart();
  sha.AddBytes(md5, 16);
  unsigned int words[5];
  // Sixteen bytes into a fresh object cannot fail.
  (void)sha.TakeDigest(words);

  // H0..H4 most significant byte first: the digest in FIPS 180-1 byte order.
  unsigned char masked[20];
  for (std::size_t i = 0; i < 5; ++i) {
    zbytes::StoreBe32(masked + 4 * i, words[i]);
  }
  for (unsigned char& byte : masked) {
    byte = static_cast<unsigned char>(byte ^ kFingerprintMask);
  }
  HexEncodeInto(masked, sizeof masked, digits);
  digits[kFingerprintDigits] = '\0';
}
