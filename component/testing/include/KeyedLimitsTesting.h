// Test seam of the keyed operations: Encrypt and Decrypt with the longest sealed text as a
// parameter. The real limit, zsealing::kMaxSealedLength (2^31 - 1 hex digits, the decoder's int
// count), takes gigabytes to reach, so tests pass a small one to show the interface outcomes of
// a refusal: NS_ERROR_FAILURE with *aResult null, or with aResult untouched, and nothing
// allocated. The operations themselves run exactly these bodies with the real limit, after
// their out-pointer checks (which the peer skips: its callers pass good pointers).
// This header reaches only the test-only target zcomponent_testing.
#ifndef ZOLVANE_COMPONENT_KEYEDLIMITSTESTING_H
#define ZOLVANE_COMPONENT_KEYEDLIMITSTESTING_H

#include <cstddef>

#include "CZolvaneTools.h"

struct CZolvaneToolsTestPeer {
  // CZolvaneTools::Encrypt past its checks of aResult (not null, *aResult null), refusing a text
  // whose sealed form has more than aMaxSealedLength digits.
  static nsresult EncryptWithin(CZolvaneTools& aTools, std::size_t aMaxSealedLength,
                                const nsACString& aText, char** aResult) {
    return aTools.EncryptWithin(aMaxSealedLength, aText, aResult);
  }
  // CZolvaneTools::Decrypt, refusing a text of more than aMaxSealedLength digits.
  static nsresult DecryptWithin(CZolvaneTools& aTools, std::size_t aMaxSealedLength,
                                const char* aHex, nsACString& aResult) {
    return aTools.DecryptWithin(aMaxSealedLength, aHex, aResult);
  }
};

#endif  // ZOLVANE_COMPONENT_KEYEDLIMITSTESTING_H
