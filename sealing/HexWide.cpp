// The hex codec's wide paths; the contract is in HexWide.h.
#include "HexWide.h"

#if defined(ZOLVANE_HEX_WIDE)

#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>

// On 32-bit x86 the paths keep constants on the stack (eight vector registers are too few),
// with aligned moves; each path realigns its own frame, so it is right whatever alignment its
// caller's stack has (a host of another compiler may give 4 bytes), for a few instructions a
// call of thousands of bytes.
#if defined(__i386__)
#define ZOLVANE_OWN_FRAME , force_align_arg_pointer
#else
#define ZOLVANE_OWN_FRAME
#endif
#define ZOLVANE_SSSE3 __attribute__((target("sse2,ssse3")))
#define ZOLVANE_AVX2 __attribute__((target("sse2,ssse3,avx,avx2")))
// The paths' entries: their targets, and on 32-bit x86 a frame of their own.
#define ZOLVANE_SSSE3_ENTRY __attribute__((target("sse2,ssse3") ZOLVANE_OWN_FRAME))
#define ZOLVANE_AVX2_ENTRY __attribute__((target("sse2,ssse3,avx,avx2") ZOLVANE_OWN_FRAME))
// Helpers are forced inline into the one function of their path, so no vector crosses a call.
#define ZOLVANE_INLINE [[gnu::always_inline]] inline

namespace zsealing::hexwide {

namespace {

// The XCR0 bits of the SSE and AVX state: both must be on for the operating system to save
// the full ymm registers. XGETBV as an instruction, not the intrinsic, which needs a target of
// its own; it is only reached once cpuid has reported OSXSAVE.
bool OsSavesYmm() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  (void)high;
  return (low & 0x6u) == 0x6u;
}

}  // namespace

bool Available(Path aPath) {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  if (aPath == Path::kPortable) {
    return true;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  const bool sse2 = ((edx >> 26) & 1u) != 0;
  const bool ssse3 = sse2 && ((ecx >> 9) & 1u) != 0;
  const bool osxsave = ((ecx >> 27) & 1u) != 0;
  const bool avx = ((ecx >> 28) & 1u) != 0;
  switch (aPath) {
    case Path::kSsse3:
      return ssse3;
    case Path::kAvx2: {
      if (!ssse3 || !osxsave || !avx || !OsSavesYmm()) {
        return false;
      }
      // __get_cpuid_count fails when the CPU's highest leaf is below 7.
      if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
      }
      return ((ebx >> 5) & 1u) != 0;
    }
    default:
      return false;
  }
}

// ---- SSSE3: the digits by a 16-entry shuffle, the pairs by one multiply-add ----

ZOLVANE_INLINE ZOLVANE_SSSE3 __m128i DigitTableSsse3() {
  return _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e',
                       'f');
}

ZOLVANE_SSSE3_ENTRY std::size_t EncodeSsse3(const unsigned char* aData, std::size_t aLength,
                                      char* aOut) {
  const __m128i table = DigitTableSsse3();
  const __m128i lowNibbles = _mm_set1_epi8(0x0f);
  std::size_t i = 0;
  for (; aLength - i >= 16; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aData + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowNibbles);
    const __m128i low = _mm_and_si128(bytes, lowNibbles);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + 2 * i),
                     _mm_shuffle_epi8(table, _mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + 2 * i + 16),
                     _mm_shuffle_epi8(table, _mm_unpackhi_epi8(high, low)));
  }
  return i;
}

// The value of each of 16 characters as a digit (0..15 per byte), and in `aValid` 0xff for each
// character that is a hex digit and 0 for every other. The ranges are tested as the table does:
// c - '0' <= 9, or (c | 0x20) - 'a' <= 5, unsigned; setting bit 5 turns A-F into a-f and maps
// no other byte into a-f, so nothing else passes. The value of a digit or letter is its low
// nibble, plus 9 for a letter ('a' and 'A' end in 1); what a non-digit gets does not matter,
// since nothing decoded from it is stored.
ZOLVANE_INLINE ZOLVANE_SSSE3 __m128i ValuesSsse3(__m128i aChars, __m128i* aValid) {
  const __m128i digit = _mm_sub_epi8(aChars, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter =
      _mm_sub_epi8(_mm_or_si128(aChars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  *aValid = _mm_or_si128(isDigit, isLetter);
  const __m128i nibble = _mm_and_si128(aChars, _mm_set1_epi8(0x0f));
  return _mm_add_epi8(nibble, _mm_and_si128(isLetter, _mm_set1_epi8(9)));
}

constexpr int kAllSixteen = 0xffff;

ZOLVANE_SSSE3_ENTRY std::size_t DecodeSsse3(const char* aText, std::size_t aPairs,
                                      unsigned char* aOut) {
  // Per 16-bit lane: high digit * 16 + low digit (the high digit is the lane's first byte).
  const __m128i weights = _mm_set1_epi16(0x0110);
  std::size_t k = 0;
  for (; aPairs - k >= 16; k += 16) {
    __m128i firstValid;
    __m128i secondValid;
    const __m128i first = ValuesSsse3(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText + 2 * k)), &firstValid);
    const __m128i second = ValuesSsse3(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText + 2 * k + 16)), &secondValid);
    if (_mm_movemask_epi8(_mm_and_si128(firstValid, secondValid)) != kAllSixteen) {
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + k),
                     _mm_packus_epi16(_mm_maddubs_epi16(first, weights),
                                      _mm_maddubs_epi16(second, weights)));
  }
  return k;
}

// ---- AVX2: 32 bytes or 32 pairs per step ----

// The 32 digits of 16 bytes. Each byte is widened to its own 16-bit lane, so the two digits of
// a byte are formed in place (high nibble in the lane's first byte) and no shuffle crosses the
// register's halves.
ZOLVANE_INLINE ZOLVANE_AVX2 __m256i DigitsAvx2(const unsigned char* aSixteen, __m256i aTable) {
  const __m256i words =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(aSixteen)));
  const __m256i low = _mm256_and_si256(words, _mm256_set1_epi16(0x000f));
  const __m256i nibbles = _mm256_or_si256(_mm256_srli_epi16(words, 4), _mm256_slli_epi16(low, 8));
  return _mm256_shuffle_epi8(aTable, nibbles);
}

ZOLVANE_AVX2_ENTRY std::size_t EncodeAvx2(const unsigned char* aData, std::size_t aLength, char* aOut) {
  const __m256i table = _mm256_broadcastsi128_si256(DigitTableSsse3());
  std::size_t i = 0;
  for (; aLength - i >= 32; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(aOut + 2 * i), DigitsAvx2(aData + i, table));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(aOut + 2 * i + 32),
                        DigitsAvx2(aData + i + 16, table));
  }
  return i;
}

// ValuesSsse3 on 32 characters.
ZOLVANE_INLINE ZOLVANE_AVX2 __m256i ValuesAvx2(__m256i aChars, __m256i* aValid) {
  const __m256i digit = _mm256_sub_epi8(aChars, _mm256_set1_epi8('0'));
  const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
  const __m256i letter =
      _mm256_sub_epi8(_mm256_or_si256(aChars, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  const __m256i isLetter =
      _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
  *aValid = _mm256_or_si256(isDigit, isLetter);
  const __m256i nibble = _mm256_and_si256(aChars, _mm256_set1_epi8(0x0f));
  return _mm256_add_epi8(nibble, _mm256_and_si256(isLetter, _mm256_set1_epi8(9)));
}

ZOLVANE_AVX2_ENTRY std::size_t DecodeAvx2(const char* aText, std::size_t aPairs, unsigned char* aOut) {
  const __m256i weights = _mm256_set1_epi16(0x0110);
  std::size_t k = 0;
  for (; aPairs - k >= 32; k += 32) {
    __m256i firstValid;
    __m256i secondValid;
    const __m256i first = ValuesAvx2(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aText + 2 * k)), &firstValid);
    const __m256i second = ValuesAvx2(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aText + 2 * k + 32)), &secondValid);
    if (_mm256_movemask_epi8(_mm256_and_si256(firstValid, secondValid)) != -1) {
      break;
    }
    // The pack works within each 128-bit half (first's low, second's low, first's high,
    // second's high); the permutation puts the four quarters back in text order.
    const __m256i packed = _mm256_packus_epi16(_mm256_maddubs_epi16(first, weights),
                                               _mm256_maddubs_epi16(second, weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(aOut + k),
                        _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return k;
}

}  // namespace zsealing::hexwide

#endif  // ZOLVANE_HEX_WIDE
