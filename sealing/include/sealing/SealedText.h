// Sealed texts: the format behind Encrypt, Decrypt and sealed keys.
//
// A text T of n bytes is sealed into its frame
//
//     "blowfish[" T "]blowfish" followed by f blanks (0x20),  f = (8 - (18 + n) mod 8) mod 8,
//
// which is enciphered with Blowfish in ECB mode (cipher/Blowfish.h: each block's halves
// little-endian) and written as lowercase hex: 2 * (18 + n + f) digits, a multiple of 16 and at
// least 48. There is no length, version or key field; the markers alone tell a text that opens.
//
// The cipher is keyed with the key text followed by the key suffix, both given by the caller (the
// component owns the deployment's suffix; this layer takes any bytes): either once, into a
// SealingKey (sealing/SealingKey.h) that the caller keeps while the key is loaded and passes to
// every seal and opening, or afresh for one call by the forms that take the key text and suffix.
// The join is handed over as a NUL-terminated text; the cipher takes the bytes before the first
// NUL and at most 56 of them, so with k the length of the key text and a suffix of 45 characters
// without NUL:
//   k == 0                   the 45 characters of the suffix
//   1..11 bytes, no NUL      the key, then all 45 suffix characters
//   12..55 bytes, no NUL     the key, then the first 56 - k suffix characters
//   56 or more, no NUL       the first 56 bytes of the key; the suffix takes no part
//   a NUL at j < 56          the j bytes before it; the suffix takes no part; j == 0 leaves the
//                            cipher unkeyed (its initial tables)
//
// Every function here works on the caller's thread on its arguments alone; no work buffer or
// text survives a call, and every buffer that held plain bytes is wiped before it is freed (the
// work buffers are ByteBuffers; a stack chunk is wiped too). A cipher keyed for one call resets
// its tables when it goes, also when a failure unwinds. Nothing here knows the platform: bytes
// in, bytes out, failures as exceptions.
// Timing: not constant-time (the cipher's table lookups depend on key and data).
#ifndef ZOLVANE_SEALING_SEALEDTEXT_H
#define ZOLVANE_SEALING_SEALEDTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "sealing/ByteBuffer.h"

namespace zsealing {

class SealingKey;

// Format constants. The markers are 9 bytes each; the sealed-key prefix is 6 bytes and compared
// byte for byte (case-sensitive).
inline constexpr char kOpeningMarker[] = "blowfish[";
inline constexpr char kClosingMarker[] = "]blowfish";
inline constexpr std::size_t kMarkerLength = 9;
inline constexpr char kSealedKeyPrefix[] = "crypt:";
inline constexpr std::size_t kSealedKeyPrefixLength = 6;

// The longest sealed text, in hex digits, that can be opened again: the hex length travels to
// the decoder as a signed 32-bit count, so 2^31 - 1. Nothing longer is produced or read.
inline constexpr std::size_t kMaxSealedLength = 2147483647;

// The number of hex digits of the sealed form of a text of aTextLength bytes:
// 2 * (18 + n + f) as above. Saturates at SIZE_MAX for lengths where that does not fit.
// Examples: 0 -> 48, 6 -> 48, 7 -> 64, 14 -> 64.
std::size_t SealedLength(std::size_t aTextLength) noexcept;

// ---- With a kept key ----

// Writes the SealedLength(aText.size()) hex digits of the sealed form of aText under aKey to
// aOut, and nothing else (no terminator): the frame is built, enciphered and written as hex in
// one pass through a small stack chunk, with no heap copy of the text. aOut must have that much
// room and not overlap aText; the caller refuses a text whose sealed form would be longer than
// kMaxSealedLength before it makes the room. A key not loaded seals with the initial tables.
// Never fails.
void SealText(const SealingKey& aKey, std::string_view aText, char* aOut) noexcept;

// The same into aOutput, whose former content is replaced; returns aOutput. Throws
// std::length_error (aOutput unchanged) for a text whose sealed form would pass
// kMaxSealedLength, std::bad_alloc when memory runs out (aOutput then unchanged).
std::string& SealText(const SealingKey& aKey, std::string_view aText, std::string& aOutput);

// Opens aSealed under aKey into the one work buffer aWork (its former block is wiped and freed),
// with the rules of UnsealText below, and returns the enclosed text as a view into aWork, valid
// while aWork is; a text that does not open gives an empty view. aWork wipes the opened bytes
// when it goes. Throws std::length_error for a text longer than kMaxSealedLength (before
// anything is allocated), the cipher's length exception, and std::bad_alloc.
std::string_view UnsealText(const SealingKey& aKey, std::string_view aSealed, ByteBuffer& aWork);

// The same into aOutput, which is made empty first; returns aOutput. Same exceptions, aOutput
// then empty.
std::string& UnsealText(const SealingKey& aKey, std::string_view aSealed, std::string& aOutput);

// ---- Keyed for one call ----

// Seals aText under the key text aKeyText joined with aKeySuffix into aOutput, whose former
// content is replaced. aText and aKeyText may hold any bytes, NUL included.
// Returns aOutput.
// Throws std::bad_alloc when memory runs out, and std::length_error when the sealed form would
// be longer than kMaxSealedLength (checked before anything is allocated). aOutput is written
// last: a failure before that leaves it unchanged, one while the hex grows leaves it empty.
// aOutput must not overlap any of the views.
std::string& SealText(std::string_view aKeyText, std::string_view aKeySuffix,
                      std::string_view aText, std::string& aOutput);

// Opens the sealed text aSealed (hex digits, either case) under aKeyText joined with aKeySuffix
// into aOutput, which is made empty first and receives the enclosed text only if the text opens:
//   - empty, odd length or a non-hex character: stays empty, no cipher is keyed;
//   - otherwise the m = length / 2 bytes are deciphered; if m is not a multiple of 8 the cipher's
//     length exception (kBlowfishLengthMessage, a const char*) passes through;
//   - trailing blanks are then removed, all of them; the frame opens only if it has at least 18
//     bytes, begins with "blowfish[" and ends with "]blowfish" (tested in this order), and the
//     enclosed text is the bytes between the markers, cut out by position (so it may itself hold
//     markers, NULs, or end in blanks).
// Returns aOutput.
// Throws std::bad_alloc when memory runs out, the cipher's length exception as said, and
// std::length_error when aSealed is longer than kMaxSealedLength; aOutput is then empty.
// aOutput must not overlap any of the views.
std::string& UnsealText(std::string_view aKeyText, std::string_view aKeySuffix,
                        std::string_view aSealed, std::string& aOutput);

}  // namespace zsealing

#endif  // ZOLVANE_SEALING_SEALEDTEXT_H
