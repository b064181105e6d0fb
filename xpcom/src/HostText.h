// Texts of the runtime's messages and records: result codes and IDs as the messages
// print them, and copies of texts a caller may pass as null.
#ifndef ZOLVANE_XPCOM_HOSTTEXT_H
#define ZOLVANE_XPCOM_HOSTTEXT_H

#include "nsID.h"
#include "nscore.h"

#include <string>

namespace zolvane_host {

// "<name> (0x%08x)" for a code of the result table, else just "0x%08x".
std::string Describe(nsresult aResult);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lowercase.
std::string FormatID(const nsID& aID);

// A copy of a text the caller may have passed as null; get() gives null back for it.
struct OptionalText {
  bool present = false;
  std::string text;

  OptionalText() = default;
  explicit OptionalText(const char* aText) : present(aText != nullptr), text(aText ? aText : "") {}
  const char* get() const { return present ? text.c_str() : nullptr; }
};

}  // namespace zolvane_host

#endif  // ZOLVANE_XPCOM_HOSTTEXT_H
