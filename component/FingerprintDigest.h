// The arithmetic of Fingerprint, apart from the interface around it.
//
// The fingerprint of a text T is
//
//     hex( SHA-1( MD5( kFingerprintSalt || T ) ) XOR kFingerprintMask )
//
// with the 20 SHA-1 bytes in FIPS 180-1 order, each XORed with the mask, written as 40
// lowercase hex digits. The salt and the mask are build constants (the generated
// FingerprintConstants.h).
//
// Internal to the component; CZolvaneTools::Fingerprint and the tests are the callers.
// Nothing here allocates or throws, and everything runs on the caller's thread on its
// arguments alone. Timing depends on the text's length only.
#ifndef ZOLVANE_COMPONENT_FINGERPRINTDIGEST_H
#define ZOLVANE_COMPONENT_FINGERPRINTDIGEST_H

#include <cstddef>

// The number of hex digits of a fingerprint, without the terminator.
inline constexpr std::size_t kFingerprintDigits = 40;

// The largest count handed to one Md5Add: its count is a signed 32-bit int, while a
// host string may hold up to 2^32 - 1 bytes.
inline constexpr std::size_t kMaxMd5Piece = 2147483647;

// FingerprintDigits: writes the 40 hex digits of the fingerprint of the `length` bytes
// at `text` to `digits[0..39]`, followed by a NUL at `digits[40]`.
//
// `text` may be null only when `length` is 0. Any byte values are taken as they are,
// NULs included. `digits` must have room for 41 characters and must not overlap `text`.
// A text longer than one Md5Add can take reaches MD5 in pieces of kMaxMd5Piece bytes.
//
//     FingerprintDigits(nullptr, 0, digits);  // the salt's fingerprint
void FingerprintDigits(const unsigned char* text, std::size_t length,
                       char digits[kFingerprintDigits + 1]);

#endif  // ZOLVANE_COMPONENT_FINGERPRINTDIGEST_H
