// Texts from the file's bytes for messages and the dump. Contract: TypelibText.h.
#include "TypelibText.h"

#include <array>

namespace zolvane::typelib::detail {

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";
}  // namespace

std::string Hex2(unsigned aValue) {
  // By hand: a dump shows a flags byte and a type byte for every param.
  const char text[4] = {'0', 'x', kHexDigits[(aValue >> 4) & 0xfu], kHexDigits[aValue & 0xfu]};
  return std::string(text, sizeof text);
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
    // By hand: a file of control bytes has millions of them to show.
    const char escaped[4] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
    aOut.append(escaped, sizeof escaped);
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

namespace {

std::size_t EscapedSize(unsigned char c) {
  if (c == '"' || c == '\\' || c == '\n') {
    return 2;
  }
  return c >= 0x20 && c < 0x7f ? 1 : 4;
}

std::string CutAfresh(std::string_view aText) {
  // The cut is made on the escaped text: a name of control bytes escapes to four bytes
  // apiece, and the bound is on what a message or the dump carries.
  std::size_t taken = 0;
  std::size_t size = 0;
  for (; taken < aText.size(); ++taken) {
    const std::size_t more = EscapedSize(static_cast<unsigned char>(aText[taken]));
    if (size + more > kShownNameBytes) {
      break;
    }
    size += more;
  }
  std::string out;
  out.reserve(size + 32);
  for (std::size_t i = 0; i < taken; ++i) {
    AppendEscaped(static_cast<unsigned char>(aText[i]), out);
  }
  if (taken < aText.size()) {
    out += "... (" + std::to_string(aText.size()) + " bytes)";
  }
  return out;
}

}  // namespace

std::string Cut(std::string_view aText) {
  // A dump names one interface or method name again and again (every param of a type, every
  // method sharing a name): the last few cuts are kept. A cut follows from the name's first
  // kShownNameBytes bytes and its length alone, so they are the key, whatever holds them.
  struct Kept {
    std::size_t size = 0;
    std::string head;
    std::string shown;
  };
  constexpr std::size_t kKept = 4;
  thread_local std::array<Kept, kKept> kept;
  thread_local std::size_t next = 0;
  const std::string_view head = aText.substr(0, kShownNameBytes);
  for (const Kept& k : kept) {
    if (k.size == aText.size() && k.head == head && !k.shown.empty()) {
      return k.shown;
    }
  }
  std::string shown = CutAfresh(aText);
  Kept& slot = kept[next++ % kKept];
  slot.size = aText.size();
  slot.head.assign(head);
  slot.shown = shown;
  return shown;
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
