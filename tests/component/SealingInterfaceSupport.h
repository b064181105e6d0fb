// Helpers for tests that call SetKey, Encrypt and Decrypt through IZolvaneTools: an owning
// reference to a new CZolvaneTools, host strings built from byte strings, and the sealed text a
// call hands out, taken back into a byte string.
#ifndef ZOLVANE_TESTS_COMPONENT_SEALINGINTERFACESUPPORT_H
#define ZOLVANE_TESTS_COMPONENT_SEALINGINTERFACESUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "CZolvaneTools.h"
#include "nsError.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"
#include "support/HostString.h"

namespace sealing_test {

// One reference to a new object, used through its interface only.
class Tools {
 public:
  Tools() : mTools(new CZolvaneTools()) { mTools->AddRef(); }
  // Over the key suffix slot aSlot instead of the library's (it must outlive the object).
  explicit Tools(const zsealing::KeySuffixSlot& aSlot) : mTools(new CZolvaneTools(aSlot)) {
    mTools->AddRef();
  }
  ~Tools() { mTools->Release(); }
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;
  IZolvaneTools* operator->() const { return mTools; }

 private:
  IZolvaneTools* mTools;
};

// A host string holding exactly the given bytes: the test toolkit's.
using HostString = ztest::HostString;

// Encrypt of aText; fails the test unless it returns NS_OK with a text.
inline std::string Encrypt(IZolvaneTools* aTools, const std::string& aText) {
  HostString text(aText);
  char* sealed = nullptr;
  EXPECT_EQ(aTools->Encrypt(text.Get(), &sealed), NS_OK);
  EXPECT_NE(sealed, nullptr);
  std::string result = sealed != nullptr ? sealed : "";
  NS_Free(sealed);
  return result;
}

// Decrypt of aHex, with its result code in *aStatus.
inline std::string Decrypt(IZolvaneTools* aTools, const char* aHex, nsresult* aStatus,
                           const std::string& aFormer = "former content") {
  HostString result(aFormer);
  *aStatus = aTools->Decrypt(aHex, result.Get());
  return result.Bytes();
}

// SetKey of aKey; *aLoaded receives what the call stored (or keeps its value).
inline nsresult SetKey(IZolvaneTools* aTools, const std::string& aKey, PRBool* aLoaded) {
  HostString key(aKey);
  return aTools->SetKey(key.Get(), aLoaded);
}

}  // namespace sealing_test

#endif  // ZOLVANE_TESTS_COMPONENT_SEALINGINTERFACESUPPORT_H
