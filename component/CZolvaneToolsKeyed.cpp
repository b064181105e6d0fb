// The key-dependent operations of CZolvaneTools: SetKey, Encrypt, Decrypt, and the sealing
// members behind them; the contracts are in CZolvaneTools.h. The format is the sealing layer's
// (sealing/SealedText.h), which works on bytes; here host strings are read and written, the
// kept schedule of mKey is passed in, and every failure of the work, whatever its kind (out of
// memory, the cipher's length message, a text too long to seal or open, a host that cannot store
// the result), ends as NS_ERROR_FAILURE at the operation's boundary. Each operation stores its
// result only once nothing can fail any more, so a failure leaves mKey, its schedule, *aResult
// and aResult as they were.
//
// Nothing here copies a text onto the heap but into ByteBuffers, which wipe before they free:
// Encrypt writes the hex straight into the block it hands out, Decrypt opens in one work buffer
// and hands the text to the host once.
#include <cstring>
#include <string_view>

#include "CZolvaneTools.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"
#include "sealing/SealedText.h"

namespace {

// The bytes of a host string, every one of them, embedded NULs included; no copy.
std::string_view BytesOf(const nsACString& aText) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aText, &data);
  return length == 0 ? std::string_view() : std::string_view(data, length);
}

bool IsSealedKey(std::string_view aKey) {
  return aKey.size() >= zsealing::kSealedKeyPrefixLength &&
         aKey.compare(0, zsealing::kSealedKeyPrefixLength, zsealing::kSealedKeyPrefix) == 0;
}

}  // namespace

const zsealing::SealingKey& CZolvaneTools::KeptKey() const noexcept {
  if (!mSealingKey.IsLoaded()) {
    mSealingKey.Load(mKey.View(), mSuffix);
  }
  return mSealingKey;
}

void CZolvaneTools::SealText(std::string_view aText, char* aOut) const noexcept {
  zsealing::SealText(KeptKey(), aText, aOut);
}

std::string_view CZolvaneTools::UnsealText(std::string_view aSealed, ByteBuffer& aWork) const {
  return zsealing::UnsealText(KeptKey(), aSealed, aWork);
}

NS_IMETHODIMP CZolvaneTools::SetKey(const nsACString& aKey, PRBool* aResult) {
  if (mSuffix.empty()) {
    return NS_ERROR_NOT_INITIALIZED;
  }
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  try {
    const std::string_view given = BytesOf(aKey);
    ByteBuffer key;
    if (IsSealedKey(given)) {
      // Opened under the key held before this call; the result replaces the whole key text.
      ByteBuffer work;
      key.Assign(UnsealText(given.substr(zsealing::kSealedKeyPrefixLength), work));
    } else {
      key.Assign(given);
    }
    // Neither step can fail: the key and its schedule are replaced only once nothing else can.
    // The former key goes with `key`, wiped; keying overwrites the former schedule.
    mKey.Swap(key);
    mSealingKey.Load(mKey.View(), mSuffix);
    *aResult = mKey.Empty() ? PR_FALSE : PR_TRUE;
    return NS_OK;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}

NS_IMETHODIMP CZolvaneTools::Encrypt(const nsACString& aText, char** aResult) {
  if (mSuffix.empty()) {
    return NS_ERROR_NOT_INITIALIZED;
  }
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (*aResult != nullptr) {
    return NS_ERROR_INVALID_ARG;
  }
  return EncryptWithin(zsealing::kMaxSealedLength, aText, aResult);
}

nsresult CZolvaneTools::EncryptWithin(std::size_t aMaxSealedLength, const nsACString& aText,
                                      char** aResult) {
  const std::string_view text = BytesOf(aText);
  const std::size_t sealedLength = zsealing::SealedLength(text.size());
  if (sealedLength > aMaxSealedLength) {
    return NS_ERROR_FAILURE;
  }
  // Null when memory is short: the caller then gets null and NS_OK.
  char* sealed = static_cast<char*>(NS_Alloc(sealedLength + 1));
  if (sealed != nullptr) {
    SealText(text, sealed);
    sealed[sealedLength] = '\0';
  }
  *aResult = sealed;
  return NS_OK;
}

NS_IMETHODIMP CZolvaneTools::Decrypt(const char* aHex, nsACString& aResult) {
  if (mSuffix.empty()) {
    return NS_ERROR_NOT_INITIALIZED;
  }
  return DecryptWithin(zsealing::kMaxSealedLength, aHex, aResult);
}

nsresult CZolvaneTools::DecryptWithin(std::size_t aMaxSealedLength, const char* aHex,
                                      nsACString& aResult) {
  if (aHex == nullptr) {
    return NS_ERROR_FAILURE;
  }
  try {
    const std::size_t length = std::strlen(aHex);
    if (length > aMaxSealedLength) {
      return NS_ERROR_FAILURE;
    }
    ByteBuffer work;
    const std::string_view text = UnsealText(std::string_view(aHex, length), work);
    // A text the host cannot store is a failure: the caller's string is then as it was, and
    // must not pass for an opened text.
    if (NS_CStringSetData(aResult, text.data(), static_cast<PRUint32>(text.size())) != NS_OK) {
      return NS_ERROR_FAILURE;
    }
    return NS_OK;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}
