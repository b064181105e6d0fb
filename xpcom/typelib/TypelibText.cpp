// Texts from the file's bytes for messages and the dump. Contract: TypelibText.h.
#include "TypelibText.h"

#include <cstdio>

namespace zolvane::typelib::detail {

std::string Hex2(unsigned aValue) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", aValue & 0xffu);
  return buf;
}

std::string Escaped(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  for (char ch : aText) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string Quoted(std::string_view aText) { return "\"" + Escaped(aText) + "\""; }

std::string Cut(std::string_view aText) {
  if (aText.size() <= kShownNameBytes) {
    return Escaped(aText);
  }
  return Escaped(aText.substr(0, kShownNameBytes)) + "... (" + std::to_string(aText.size()) +
         " bytes)";
}

std::string Shown(std::string_view aName) { return aName.empty() ? "(no name)" : Cut(aName); }

std::string Place::Text(const char* aLeaf) const {
  std::string out;
  AppendTo(out);
  return out + aLeaf;
}

void Place::AppendTo(std::string& aOut) const {
  if (mOuter) {
    mOuter->AppendTo(aOut);
  }
  aOut += mLabel;
  if (mNumber != kNoNumber) {
    aOut += std::to_string(mNumber);
  }
  if (!mName) {
    return;
  }
  switch (mStyle) {
    case NameStyle::kNone:
      break;
    case NameStyle::kBracketedIfAny:
      if (mName->empty()) {
        break;
      }
      [[fallthrough]];
    case NameStyle::kBracketed:
      aOut += " (" + Shown(*mName) + ")";
      break;
    case NameStyle::kBare:
      aOut += Shown(*mName);
      break;
  }
}

}  // namespace zolvane::typelib::detail
