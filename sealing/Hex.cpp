// Hex codec; the contract is in sealing/Hex.h.
#include "sealing/Hex.h"

#include <array>
#include <climits>
#include <cstring>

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

}  // namespace

void HexEncodeInto(const unsigned char* data, std::size_t length, char* out) {
  for (std::size_t i = 0; i < length; ++i) {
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
  const auto* chars = reinterpret_cast<const unsigned char*>(text);
  for (int k = 0; k < needed; ++k) {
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
