// Texts of the runtime's messages. Contract: HostText.h.
#include "HostText.h"

#include "ZolvaneHostRuntime.h"

#include <cstdio>

namespace zolvane_host {

std::string Describe(nsresult aResult) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", aResult);
  const char* name = ZolvaneHost_ResultName(aResult);
  return name ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

std::string FormatID(const nsID& aID) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", aID.m0,
                aID.m1, aID.m2, aID.m3[0], aID.m3[1], aID.m3[2], aID.m3[3], aID.m3[4], aID.m3[5],
                aID.m3[6], aID.m3[7]);
  return text;
}

}  // namespace zolvane_host
