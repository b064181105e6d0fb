// Texts of the runtime's messages. Contract: HostText.h.
#include "HostText.h"

#include "ZolvaneHostRuntime.h"

#include <cstdio>

namespace zolvane_host {

std::string Describe(nsresult aResult) {
  // "0x", eight digits and the final NUL take 11 bytes, so the buffer holds any 32-bit code with
  // room to spare.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", aResult);
  const char* name = ZolvaneHost_ResultName(aResult);
  return name ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

std::string FormatID(const nsID& aID) {
  char text[kZolvaneHostIDTextLength];
  ZolvaneHost_FormatID(aID, text);
  return text;
}

}  // namespace zolvane_host
