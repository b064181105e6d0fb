// Texts from the file's bytes for one line of a message or of the dump, shared by the
// reader's rooms: escaping, names cut to a bounded length, and Place, where in the file
// a message is about, rendered only when a message is written. Not exported.
#ifndef ZOLVANE_XPCOM_TYPELIB_TEXT_H
#define ZOLVANE_XPCOM_TYPELIB_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZolvaneTypelib.h"

namespace zolvane::typelib::detail {

// "0x0a": the low byte of aValue.
std::string Hex2(unsigned aValue);

// Printable ASCII as is, '"' and '\\' and the rest escaped, so that a name holding a
// newline cannot split a message or the dump.
std::string Escaped(std::string_view aText);
// Escaped(aText) in double quotes.
std::string Quoted(std::string_view aText);
// Escaped, and cut where the escaped text would pass kShownNameBytes bytes, with the
// length: "abc... (163840 bytes)".
std::string Cut(std::string_view aText);
// A name from the file as shown: Cut(aName), or "(no name)" for none.
std::string Shown(std::string_view aName);
inline std::string Shown(const Name& aName) { return Shown(aName.View()); }

// Where in the file (or the decoded typelib) a message is about, as a chain of parts each
// written "<label><number><name>", e.g. "directory entry #" 2 " (IFoo)", then " method " 0
// " (m)", then " param " 1. The parts live on the stack of the reader or the checker and
// point at what they describe; a part's text is only built when a message is, so that the
// reader's work per method or param does not include copying names into texts.
class Place {
 public:
  // How the part shows its name: not at all; always in brackets ("((no name))" for none);
  // in brackets when there is one; bare.
  enum class NameStyle : std::uint8_t { kNone, kBracketed, kBracketedIfAny, kBare };
  static constexpr std::size_t kNoNumber = static_cast<std::size_t>(-1);

  explicit Place(const char* aLabel, std::size_t aNumber = kNoNumber, const Name* aName = nullptr,
                 NameStyle aStyle = NameStyle::kNone)
      : Place(nullptr, aLabel, aNumber, aName, aStyle) {}
  Place(const Place* aOuter, const char* aLabel, std::size_t aNumber = kNoNumber,
        const Name* aName = nullptr, NameStyle aStyle = NameStyle::kNone)
      : mOuter(aOuter), mLabel(aLabel), mNumber(aNumber), mName(aName), mStyle(aStyle) {}

  // The whole chain's text, then aLeaf.
  std::string Text(const char* aLeaf = "") const;

 private:
  void AppendTo(std::string& aOut) const;

  const Place* mOuter;
  const char* mLabel;
  std::size_t mNumber;
  const Name* mName;
  NameStyle mStyle;
};

}  // namespace zolvane::typelib::detail

#endif  // ZOLVANE_XPCOM_TYPELIB_TEXT_H
