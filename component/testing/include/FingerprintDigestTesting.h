// Test seam of the fingerprint: the size of the pieces in which a long text reaches MD5.
// The product's bound, kMaxMd5Piece (2^31 - 1 bytes), takes gigabytes to reach, so tests
// pass small bounds to show that a text fed in pieces hashes as one. Product code calls
// FingerprintDigits (FingerprintDigest.h); this header reaches only the test-only target
// zcomponent_testing.
#ifndef ZOLVANE_COMPONENT_FINGERPRINTDIGESTTESTING_H
#define ZOLVANE_COMPONENT_FINGERPRINTDIGESTTESTING_H

#include <cstddef>

#include "FingerprintDigest.h"

// FingerprintDigits with `maxPiece` (clamped to 1..kMaxMd5Piece) in place of kMaxMd5Piece as
// the largest count of one Md5Add over the text; the digest does not depend on it.
void FingerprintDigitsInPieces(const unsigned char* text, std::size_t length, std::size_t maxPiece,
                               char digits[kFingerprintDigits + 1]);

#endif  // ZOLVANE_COMPONENT_FINGERPRINTDIGESTTESTING_H
