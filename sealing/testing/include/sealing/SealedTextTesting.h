// Test seam of the sealed-text layer: SealText and UnsealText with the longest accepted sealed
// text as a parameter. The real limit, 2^31 - 1 hex digits, is the decoder's int count and
// takes gigabytes to reach, so tests pass a small one to show that the refusal happens, and
// happens before anything is written. Product code calls sealing/SealedText.h, which uses
// kMaxSealedLength; this header reaches only the test-only target zsealing_testing.
#ifndef ZOLVANE_SEALING_SEALEDTEXTTESTING_H
#define ZOLVANE_SEALING_SEALEDTEXTTESTING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zsealing::testhooks {

// zsealing::SealText, refusing (std::length_error, aOutput unchanged) a text whose sealed form
// has more than aMaxSealedLength hex digits instead of more than kMaxSealedLength.
// aMaxSealedLength must not exceed kMaxSealedLength.
std::string& SealTextWithin(std::size_t aMaxSealedLength, std::string_view aKeyText,
                            std::string_view aKeySuffix, std::string_view aText,
                            std::string& aOutput);

// zsealing::UnsealText, refusing (std::length_error, aOutput empty) a sealed text of more than
// aMaxSealedLength hex digits instead of more than kMaxSealedLength.
// aMaxSealedLength must not exceed kMaxSealedLength.
std::string& UnsealTextWithin(std::size_t aMaxSealedLength, std::string_view aKeyText,
                              std::string_view aKeySuffix, std::string_view aSealed,
                              std::string& aOutput);

}  // namespace zsealing::testhooks

#endif  // ZOLVANE_SEALING_SEALEDTEXTTESTING_H
