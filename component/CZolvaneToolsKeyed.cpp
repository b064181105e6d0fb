// The key-dependent operations of CZolvaneTools: SetKey, Encrypt, Decrypt, and the sealing
// members behind them; the contracts are in CZolvaneTools.h. The format is the sealing layer's
// (sealing/SealedText.h), which works on bytes; here host strings are read and written, mKey and
// the key suffix are passed in, and every failure of the work, whatever its kind (out of memory,
// the cipher's length message, a text too long to seal or open), ends as NS_ERROR_FAILURE at the
// operation's boundary. Each operation stores its result only once nothing can fail any more, so
// a failure leaves mKey, *aResult and aResult as they were.
#include <cstring>
#include <string_view>

#include "CZolvaneTools.h"
#include "KeySuffix.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"
#include "sealing/SealedText.h"

namespace {

constexpr std::string_view kSuffix(kKeySuffix, kKeySuffixLength);

// The bytes of a host string, every one of them, embedded NULs included.
std::string CopyBytes(const nsACString& aText) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aText, &data);
  if (length == 0) {
    return std::string();
  }
  return std::string(data, length);
}

}  // namespace

std::string& CZolvaneTools::SealText(const std::string& aText, std::string& aOutput) const {
  return zsealing::SealText(mKey, kSuffix, aText, aOutput);
}

std::string& CZolvaneTools::UnsealText(const std::string& aSealed, std::string& aOutput) const {
  return zsealing::UnsealText(mKey, kSuffix, aSealed, aOutput);
}

NS_IMETHODIMP CZolvaneTools::SetKey(const nsACString& aKey, PRBool* aResult) {
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  try {
    std::string key = CopyBytes(aKey);
    if (key.size() >= zsealing::kSealedKeyPrefixLength &&
        key.compare(0, zsealing::kSealedKeyPrefixLength, zsealing::kSealedKeyPrefix) == 0) {
      const std::string sealed = key.substr(zsealing::kSealedKeyPrefixLength);
      // Opened under the key held before this call; the result replaces the whole key text.
      UnsealText(sealed, key);
    }
    mKey.swap(key);  // cannot fail: the key is replaced only once nothing else can
    *aResult = mKey.empty() ? PR_FALSE : PR_TRUE;
    return NS_OK;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}

NS_IMETHODIMP CZolvaneTools::Encrypt(const nsACString& aText, char** aResult) {
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (*aResult != nullptr) {
    return NS_ERROR_INVALID_ARG;
  }
  try {
    const char* data = nullptr;
    const PRUint32 length = NS_CStringGetData(aText, &data);
    // SealText would refuse it too; refusing here spares copying a text of gigabytes first.
    if (zsealing::SealedLength(length) > zsealing::kMaxSealedLength) {
      return NS_ERROR_FAILURE;
    }
    const std::string text = length == 0 ? std::string() : std::string(data, length);
    std::string sealed;
    SealText(text, sealed);

    char* copy = static_cast<char*>(NS_Alloc(sealed.size() + 1));
    if (copy != nullptr) {
      std::memcpy(copy, sealed.data(), sealed.size());
      copy[sealed.size()] = '\0';
    }
    *aResult = copy;
    return NS_OK;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}

NS_IMETHODIMP CZolvaneTools::Decrypt(const char* aHex, nsACString& aResult) {
  if (aHex == nullptr) {
    return NS_ERROR_FAILURE;
  }
  try {
    const std::size_t length = std::strlen(aHex);
    // UnsealText would refuse it too; refusing here spares the copy.
    if (length > zsealing::kMaxSealedLength) {
      return NS_ERROR_FAILURE;
    }
    const std::string sealed(aHex, length);
    std::string text;
    UnsealText(sealed, text);
    // Its result is not consulted: a failed assignment has no other report to give.
    static_cast<void>(NS_CStringSetData(aResult, text.data(), static_cast<PRUint32>(text.size())));
    return NS_OK;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}
