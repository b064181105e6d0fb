// Hex codec; the contract is in sealing/Hex.h.
#include "sealing/Hex.h"

#include <array>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The sixteen output digits, indexed by nibble value.
constexpr char kDigits[] = "0123456789abcdef";

// kHexPairs[2b], kHexPairs[2b + 1]: the two characters of byte b, high nibble first.
// Built at compile time from kDigits, so encoding a byte is one 2-byte copy.
constexpr std::array<char, 512> MakePairs() {
  std::array<char, 512> pairs{};
  for (std::size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 0x0f];
  }
  return pairs;
}
constexpr std::array<char, 512> kHexPairs = MakePairs();

constexpr unsigned char kNotADigit = 0xff;

// The value of one input character, the digit ranges tested in the order 0-9, a-f,
// A-F; kNotADigit for every other byte.
constexpr unsigned char DigitValue(unsigned int c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned char>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned char>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned char>(c - 'A' + 10);
  }
  return kNotADigit;
}

// kDigitValues[c]: DigitValue(c) for every byte, so that decoding never branches on
// ranges. Always indexed through an unsigned byte: a plain char of 0xC8 must not
// sign-extend into a negative index.
constexpr std::array<unsigned char, 256> MakeDigitValues() {
  std::array<unsigned char, 256> values{};
  for (unsigned int c = 0; c < 256; ++c) {
    values[c] = DigitValue(c);
  }
  return values;
}
constexpr std::array<unsigned char, 256> kDigitValues = MakeDigitValues();

static_assert(kDigitValues['0'] == 0 && kDigitValues['9'] == 9, "digits");
static_assert(kDigitValues['a'] == 10 && kDigitValues['F'] == 15, "letters, both cases");
static_assert(kDigitValues['g'] == kNotADigit && kDigitValues[0] == kNotADigit &&
                  kDigitValues[0xc8] == kNotADigit,
              "everything else is refused");

#if defined(__SSE2__)
// Both wide paths use SSE2 alone, which every x86-64 CPU has, so they need no cpuid check.
// They work on whole registers and leave what is left over to the byte-wise loops.

// The 32 digits of 16 bytes at `data`, written to `out`. Each nibble n becomes n + '0', plus
// 'a' - '0' - 10 more when n > 9: a compare and an add per register instead of a table.
inline void EncodeSixteen(const unsigned char* data, char* out) {
  const __m128i lowNibbles = _mm_set1_epi8(0x0f);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowNibbles);
  const __m128i low = _mm_and_si128(bytes, lowNibbles);
  const auto toDigits = [](__m128i nibbles) {
    const __m128i isLetter = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
    const __m128i letterGap = _mm_and_si128(isLetter, _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letterGap);
  };
  // High nibble first: interleaving high with low gives the digits in text order.
  const __m128i first = toDigits(_mm_unpacklo_epi8(high, low));
  const __m128i second = toDigits(_mm_unpackhi_epi8(high, low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
}

// The value of each of the 16 characters at `text` as a digit (0..15 per byte), and in `valid`
// 0xff for each character that is a hex digit and 0 for every other. The ranges are tested as
// the table does: c - '0' <= 9, or (c | 0x20) - 'a' <= 5, unsigned; setting bit 5 turns A-F
// into a-f and maps no other byte into a-f, so nothing else passes. The value of a digit or
// letter is its low nibble, plus 9 for a letter ('a' and 'A' end in 1); what a non-digit gets
// does not matter, since nothing decoded from it is stored.
inline __m128i DigitsOfSixteen(const char* text, __m128i* valid) {
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  *valid = _mm_or_si128(isDigit, isLetter);
  const __m128i nibble = _mm_and_si128(chars, _mm_set1_epi8(0x0f));
  return _mm_add_epi8(nibble, _mm_and_si128(isLetter, _mm_set1_epi8(9)));
}

// The 8 bytes of 8 pairs of digit values, one pair per 16-bit lane (high digit in the lane's
// low byte, as loaded), each in the low byte of its lane and 0 above it.
inline __m128i JoinPairs(__m128i values) {
  const __m128i high = _mm_and_si128(_mm_slli_epi16(values, 4), _mm_set1_epi16(0x00f0));
  const __m128i low = _mm_srli_epi16(values, 8);
  return _mm_or_si128(high, low);
}

constexpr int kAllSixteen = 0xffff;
#endif

}  // namespace

void HexEncodeInto(const unsigned char* data, std::size_t length, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; length - i >= 16; i += 16) {
    EncodeSixteen(data + i, out + 2 * i);
  }
#endif
  for (; i < length; ++i) {
    std::memcpy(out + 2 * i, &kHexPairs[2 * std::size_t{data[i]}], 2);
  }
}

std::string& HexEncode(const unsigned char* data, int length, std::string& output) {
  output.clear();
  if (data == nullptr || length <= 0) {
    return output;
  }
  const std::size_t count = static_cast<std::size_t>(length);
  output.resize(2 * count);
  HexEncodeInto(data, count, &output[0]);
  return output;
}

bool HexDecode(const char* text, int length, unsigned char* buffer, int* capacity) {
  if (text != nullptr && length == -1) {
    const std::size_t measured = std::strlen(text);
    if (measured > static_cast<std::size_t>(INT_MAX)) {
      return false;
    }
    length = static_cast<int>(measured);
  }
  if (text == nullptr) {
    return false;
  }
  // A negative length other than -1 has no meaning; refusing it keeps the loop and the
  // capacity written below from ever seeing one.
  if (length % 2 != 0 || length < 0) {
    return false;
  }
  if (buffer == nullptr || capacity == nullptr) {
    return false;
  }
  const int needed = length / 2;
  if (*capacity < needed) {
    return false;
  }
  int k = 0;
#if defined(__SSE2__)
  // Sixteen pairs per step, stored only once all 32 characters are known digits. A step that
  // meets a non-digit stores nothing and leaves its pairs to the loop below, which writes those
  // before the bad one and stops there: what a failure leaves written stays pair-exact.
  for (; needed - k >= 16; k += 16) {
    __m128i firstValid;
    __m128i secondValid;
    const __m128i first = DigitsOfSixteen(text + 2 * k, &firstValid);
    const __m128i second = DigitsOfSixteen(text + 2 * k + 16, &secondValid);
    if (_mm_movemask_epi8(_mm_and_si128(firstValid, secondValid)) != kAllSixteen) {
      break;
    }
    const __m128i bytes = _mm_packus_epi16(JoinPairs(first), JoinPairs(second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + k), bytes);
  }
#endif
  const auto* chars = reinterpret_cast<const unsigned char*>(text);
  for (; k < needed; ++k) {
    const unsigned char high = kDigitValues[chars[2 * k]];
    const unsigned char low = kDigitValues[chars[2 * k + 1]];
    if (high == kNotADigit || low == kNotADigit) {
      return false;
    }
    buffer[k] = static_cast<unsigned char>((high << 4) | low);
  }
  *capacity = needed;
  return true;
}
