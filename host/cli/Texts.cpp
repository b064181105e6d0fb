// Contracts in Texts.h.
#include "Texts.h"

#include <cstdio>

namespace zolvane_cli {

namespace {

// The value of a hex digit, or -1.
int DigitValue(char aChar) {
  if (aChar >= '0' && aChar <= '9') {
    return aChar - '0';
  }
  if (aChar >= 'a' && aChar <= 'f') {
    return aChar - 'a' + 10;
  }
  if (aChar >= 'A' && aChar <= 'F') {
    return aChar - 'A' + 10;
  }
  return -1;
}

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
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", aByte);
  return hex;
}

void AppendHex(std::string_view aBytes, std::string* aOut) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t start = aOut->size();
  aOut->resize(start + 2 * aBytes.size());
  char* out = aOut->data() + start;
  for (const char c : aBytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0f];
  }
}

bool DecodeHex(std::string_view aHex, std::string* aOut, std::string* aWhy) {
  std::string why = FirstNonDigit(aHex);
  if (why.empty() && aHex.size() % 2 != 0) {
    why = "an odd number of hex digits (" + std::to_string(aHex.size()) + ")";
  }
  if (!why.empty()) {
    *aWhy = std::move(why);
    return false;
  }
  aOut->resize(aHex.size() / 2);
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
  const std::string digits = std::to_string(aSealed.size()) + " hex digits";
  if (aSealed.size() % 2 != 0) {
    return "an odd number of hex digits (" + std::to_string(aSealed.size()) + ")";
  }
  if (aSealed.size() % kDigitsPerBlock != 0) {
    return "not a multiple of 16 hex digits (" + digits + ")";
  }
  if (aSealed.size() < kSmallestSealedDigits) {
    return "too short to hold the frame (" + digits + "; a sealed text has at least 48)";
  }
  return std::string();
}

bool EqualIgnoringCase(std::string_view aA, std::string_view aB) {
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

std::string_view WithoutCarriageReturn(std::string_view aLine) {
  if (!aLine.empty() && aLine.back() == '\r') {
    aLine.remove_suffix(1);
  }
  return aLine;
}

bool BreaksLineFraming(std::string_view aText) {
  return aText.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

}  // namespace zolvane_cli
