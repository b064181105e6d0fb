// The key-dependent operations of CZolvaneTools: SetKey, Encrypt, Decrypt, and the sealing
// members behind them. The work is done over mKey by the sealing layer
// (sealing/KeyedOperations.h, sealing/SealedText.h); what stays here is the error boundary:
// every failure of that work, whatever its kind (out of memory, the cipher's length message,
// a text too long to seal or open), ends as NS_ERROR_FAILURE, and the sealing layer leaves
// mKey, *aResult and aResult as they were when it fails.
#include "component/CZolvaneTools.h"

#include "sealing/KeyedOperations.h"
#include "sealing/SealedText.h"

std::string& CZolvaneTools::SealText(const std::string& text, std::string& output) const {
  return ::SealText(mKey, text, output);
}

std::string& CZolvaneTools::UnsealText(const std::string& sealed, std::string& output) const {
  return ::UnsealText(mKey, sealed, output);
}

NS_IMETHODIMP CZolvaneTools::SetKey(const nsACString& aKey, PRBool* aResult) {
  try {
    return SetKeyFromText(mKey, aKey, aResult);
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}

NS_IMETHODIMP CZolvaneTools::Encrypt(const nsACString& aText, char** aResult) {
  try {
    return EncryptText(mKey, aText, aResult);
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}

NS_IMETHODIMP CZolvaneTools::Decrypt(const char* aHex, nsACString& aResult) {
  try {
    return DecryptText(mKey, aHex, aResult);
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}
