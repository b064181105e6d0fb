// Contracts in Texts.h.
#include "Texts.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zolvane_cli {

namespace {

// The value of each byte as a hex digit, or -1. One load per byte: a chain of range tests
// in its place branches on every digit, and a sealed text's random mix of digits and
// letters mispredicts those branches so often that checking a line cost more than opening
// it.
constexpr std::array<signed char, 256> kDigitValues = [] {
  std::array<signed char, 256> values{};
  // values{} starts as all zeros, which would make every byte pass as the digit 0, so the table is
  // set to -1 before the digits go in.
  for (signed char& value : values) {
    value = -1;
  }
  for (std::size_t i = 0; i < 10; ++i) {
    values['0' + i] = static_cast<signed char>(i);
  }
  for (std::size_t i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<signed char>(10 + i);
    values['A' + i] = static_cast<signed char>(10 + i);
  }
  return values;
}();

// The cast matters where char is signed: the byte 0xff would otherwise index the table at -1.
int DigitValue(char aChar) { return kDigitValues[static_cast<unsigned char>(aChar)]; }

// Folds ASCII only and ignores the locale; bytes from 0x80 up stay as they are.
char FoldCase(char aChar) {
  return (aChar >= 'A' && aChar <= 'Z') ? static_cast<char>(aChar - 'A' + 'a') : aChar;
}

// The first character that is not a hex digit, as a reason, or "".
std::string FirstNonDigit(std::string_view aText) {
  for (std::size_t i = 0; i < aText.size(); ++i) {
    if (DigitValue(aText[i]) < 0) {
      return "not hex: character " + std::to_string(i + 1) + " is " +
             DescribeByte(static_cast<unsigned char>(aText[i]));
    }
  }
  return std::string();
}

}  // namespace

std::string DescribeByte(unsigned char aByte) {
  if (aByte >= 0x20 && aByte < 0x7f) {
    return std::string("'") + static_cast<char>(aByte) + "'";
  }
  // The longest form, such as "0x0a", takes 4 characters and a NUL.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", aByte);
  return hex;
}

void AppendHex(std::string_view aBytes, std::string* aOut) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t start = aOut->size();
  aOut->resize(start + 2 * aBytes.size());
  // Taken after the resize, which may move the storage. For the same reason aBytes must not view
  // *aOut.
  char* out = aOut->data() + start;
  for (const char c : aBytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0f];
  }
}

bool DecodeHex(std::string_view aHex, std::string* aOut, std::string* aWhy) {
  // The digits are checked before the length, so "abx" is reported for its 'x', not as odd. Empty
  // input passes both checks and decodes to an empty text.
  std::string why = FirstNonDigit(aHex);
  if (why.empty() && aHex.size() % 2 != 0) {
    why = "an odd number of hex digits (" + std::to_string(aHex.size()) + ")";
  }
  if (!why.empty()) {
    *aWhy = std::move(why);
    return false;
  }
  aOut->resize(aHex.size() / 2);
  // Both values are 0 to 15 here, as FirstNonDigit has ruled out -1: "a0" gives 10 * 16 + 0 = 160.
  for (std::size_t i = 0; i < aOut->size(); ++i) {
    (*aOut)[i] = static_cast<char>(DigitValue(aHex[2 * i]) * 16 + DigitValue(aHex[2 * i + 1]));
  }
  return true;
}

std::string SealedFormProblem(std::string_view aSealed) {
  if (aSealed.empty()) {
    return "empty: there is nothing to open";
  }
  std::string why = FirstNonDigit(aSealed);
  if (!why.empty()) {
    return why;
  }
  const std::size_t size = aSealed.size();
  if (size % 2 == 0 && size % kDigitsPerBlock == 0 && size >= kSmallestSealedDigits &&
      size <= kMostSealedDigits) {
    return std::string();  // the common case, without building any of the reasons
  }
  // From here on at least one test above has failed, and the first that matches names it: 50
  // digits are even, but 50 % 16 is 2, so the multiple of 16 is what gets reported.
  const std::string digits = std::to_string(size) + " hex digits";
  if (size % 2 != 0) {
    return "an odd number of hex digits (" + std::to_string(size) + ")";
  }
  if (size % kDigitsPerBlock != 0) {
    return "not a multiple of 16 hex digits (" + digits + ")";
  }
  if (size > kMostSealedDigits) {
    return "too long to open: " + digits + "; a sealed text has at most " +
           std::to_string(kMostSealedDigits) + " hex digits";
  }
  // Only 16 or 32 digits are left at this point, the nonzero multiples of 16 below 48.
  return "too short to hold the frame (" + digits + "; a sealed text has at least 48)";
}

bool EqualIgnoringCase(std::string_view aA, std::string_view aB) {
  // Equal sizes also keep the index into aB in range below.
  if (aA.size() != aB.size()) {
    return false;
  }
  for (std::size_t i = 0; i < aA.size(); ++i) {
    if (FoldCase(aA[i]) != FoldCase(aB[i])) {
      return false;
    }
  }
  return true;
}

// Drops one CR at most: "ab\r\r" becomes "ab\r". The result views the caller's bytes.
std::string_view WithoutCarriageReturn(std::string_view aLine) {
  if (!aLine.empty() && aLine.back() == '\r') {
    aLine.remove_suffix(1);
  }
  return aLine;
}

bool BreaksLineFraming(std::string_view aText) {
  // The empty test comes first because back() needs at least one character.
  return !aText.empty() &&
         (aText.back() == '\r' || std::memchr(aText.data(), '\n', aText.size()) != nullptr);
}

std::string_view TrimSealed(std::string_view aText) {
  constexpr std::string_view kAround = " \t\r\n";
  const std::size_t first = aText.find_first_not_of(kAround);
  if (first == std::string_view::npos) {
    return aText.substr(0, 0);
  }
  // For " ab12\n" the first kept index is 1 and the last 4, so 4 - 1 + 1 = 4 characters remain.
  // Blanks between digits are kept, for SealedFormProblem to report.
  return aText.substr(first, aText.find_last_not_of(kAround) - first + 1);
}

}  // namespace zolvane_cli
