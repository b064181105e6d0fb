// ID texts: formatting and parsing the "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" form
// (BridgeIds.h).
#include "BridgeIds.h"

#include <cctype>

#include "ZolvaneHostRuntime.h"

namespace zjs::bridge {

std::string IdText(const nsID& aId) {
  char text[kZolvaneHostIDTextLength];
  ZolvaneHost_FormatID(aId, text);
  return text;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", braces optional, either case.
bool ParseId(const std::string& aText, nsID* aId) {
  std::string text = aText;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) {
    return false;
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-')) {
      return false;
    }
    if (!dash) {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
        return false;
      }
      digits += text[i];
    }
  }
  auto field = [&digits](std::size_t aOffset, std::size_t aLength) {
    return std::stoul(digits.substr(aOffset, aLength), nullptr, 16);
  };
  aId->m0 = static_cast<PRUint32>(field(0, 8));
  aId->m1 = static_cast<PRUint16>(field(8, 4));
  aId->m2 = static_cast<PRUint16>(field(12, 4));
  for (std::size_t i = 0; i < 8; ++i) {
    aId->m3[i] = static_cast<PRUint8>(field(16 + 2 * i, 2));
  }
  return true;
}

}  // namespace zjs::bridge
