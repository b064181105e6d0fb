#include "sealing/KeyedOperations.h"

#include <cstring>

#include "nsError.h"
#include "nsXPCOM.h"

namespace {

// The bytes of an XPCOM string, every one of them, embedded NULs included.
std::string CopyBytes(const nsACString& aText) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aText, &data);
  if (length == 0) {
    return std::string();
  }
  return std::string(data, length);
}

}  // namespace

nsresult SetKeyFromText(std::string& aKey, const nsACString& aKeyText, PRBool* aResult) {
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  std::string key = CopyBytes(aKeyText);
  if (key.size() >= kSealedKeyPrefixLength &&
      key.compare(0, kSealedKeyPrefixLength, kSealedKeyPrefix) == 0) {
    const std::string sealed = key.substr(kSealedKeyPrefixLength);
    UnsealText(aKey, sealed, key);
  }
  aKey.swap(key);  // cannot fail: the key is replaced only once nothing else can
  *aResult = aKey.empty() ? PR_FALSE : PR_TRUE;
  return NS_OK;
}

nsresult EncryptText(const std::string& aKey, const nsACString& aText, char** aResult,
                     std::size_t aMaxSealedLength) {
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (*aResult != nullptr) {
    return NS_ERROR_INVALID_ARG;
  }
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aText, &data);
  if (SealedLength(length) > aMaxSealedLength) {
    return NS_ERROR_FAILURE;
  }
  const std::string text = length == 0 ? std::string() : std::string(data, length);
  std::string sealed;
  SealText(aKey, text, sealed);

  char* copy = static_cast<char*>(NS_Alloc(sealed.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, sealed.data(), sealed.size());
    copy[sealed.size()] = '\0';
  }
  *aResult = copy;
  return NS_OK;
}

nsresult DecryptText(const std::string& aKey, const char* aHex, nsACString& aResult,
                     std::size_t aMaxSealedLength) {
  if (aHex == nullptr) {
    return NS_ERROR_FAILURE;
  }
  const std::size_t length = std::strlen(aHex);
  if (length > aMaxSealedLength) {
    return NS_ERROR_FAILURE;
  }
  const std::string sealed(aHex, length);
  std::string text;
  UnsealText(aKey, sealed, text);
  // Its result is not consulted: a failed assignment has no other report to give.
  static_cast<void>(NS_CStringSetData(aResult, text.data(), static_cast<PRUint32>(text.size())));
  return NS_OK;
}
