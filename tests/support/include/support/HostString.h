// A host string for tests: an nsACString made and read only through the host library's C
// functions (NS_CStringContainerInit2, NS_CStringGetData, NS_CStringContainerFinish), as a
// host program does. Header-only: include it from a test that links the host library.
#ifndef ZOLVANE_TESTS_SUPPORT_HOSTSTRING_H
#define ZOLVANE_TESTS_SUPPORT_HOSTSTRING_H

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "nsError.h"
#include "nsXPCOMStrings.h"

namespace ztest {

// The bytes a host string holds, NULs included.
inline std::string BytesOf(const nsACString& aString) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aString, &data);
  return std::string(data, length);
}

// Owns a host string holding a copy of the given bytes, every byte and NUL included. A copy
// the host refuses fails the current test and leaves the string empty.
class HostString {
 public:
  explicit HostString(std::string_view aBytes = {}) {
    const nsresult rv = NS_CStringContainerInit2(mContainer, aBytes.data(),
                                                 static_cast<PRUint32>(aBytes.size()), 0);
    EXPECT_EQ(rv, NS_OK) << "the host did not copy " << aBytes.size() << " bytes";
  }
  ~HostString() { NS_CStringContainerFinish(mContainer); }
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;

  nsACString& Get() { return mContainer; }
  const nsACString& Get() const { return mContainer; }
  std::string Bytes() const { return BytesOf(mContainer); }

 private:
  nsCStringContainer mContainer;
};

}  // namespace ztest

#endif  // ZOLVANE_TESTS_SUPPORT_HOSTSTRING_H
