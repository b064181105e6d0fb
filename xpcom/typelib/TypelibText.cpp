// Texts from the file's bytes for messages and the dump. Contract: TypelibText.h.
#include "TypelibText.h"

#include <cstdio>

namespace zolvane::typelib::detail {

std::string Hex2(unsigned aValue) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", aValue & 0xffu);
  return buf;
}

namespace {

// Appends c as the messages and the dump show it.
void AppendEscaped(unsigned char c, std::string& aOut) {
  if (c == '"' || c == '\\') {
    aOut += '\\';
    aOut += static_cast<char>(c);
  } else if (c >= 0x20 && c < 0x7f) {
    aOut += static_cast<char>(c);
  } else if (c == '\n') {
    aOut += "\\n";
  } else {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    aOut += buf;
  }
}

}  // namespace

std::string Escaped(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  for (char ch : aText) {
    AppendEscaped(static_cast<unsigned char>(ch), out);
  }
  return out;
}

std::string Quoted(std::string_view aText) { return "\"" + Escaped(aText) + "\""; }

std::string Cut(std::string_view aText) {
  // The cut is made on the escaped text: a name of control bytes escapes to four bytes
  // apiece, and the bound is on what a message or the dump carries.
  std::string out;
  std::size_t taken = 0;
  std::string one;
  for (; taken < aText.size(); ++taken) {
    one.clear();
    AppendEscaped(static_cast<unsigned char>(aText[taken]), one);
    if (out.size() + one.size() > kShownNameBytes) {
      break;
    }
    out += one;
  }
  if (taken == aText.size()) {
    return out;
  }
  return out + "... (" + std::to_string(aText.size()) + " bytes)";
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
