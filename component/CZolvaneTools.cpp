// CZolvaneTools: identity, counting and Fingerprint; the contract is in CZolvaneTools.h.
// The key-dependent operations live in CZolvaneToolsKeyed.cpp.
#include "CZolvaneTools.h"

#include "FingerprintDigest.h"
#include "KeySuffix.h"
#include "nsMemory.h"
#include "nsXPCOMStrings.h"

CZolvaneTools::CZolvaneTools() noexcept : CZolvaneTools(LinkedKeySuffixSlot()) {}

CZolvaneTools::CZolvaneTools(const zsealing::KeySuffixSlot& aSlot) noexcept
    : mKey(), mRefCnt(0), mSuffix(KeySuffixOf(aSlot)), mSealingKey() {}

// mKey wipes its block and the schedule resets its tables as the members go.
CZolvaneTools::~CZolvaneTools() = default;

NS_IMETHODIMP CZolvaneTools::QueryInterface(REFNSIID aIID, void** aInstancePtr) {
  if (aInstancePtr == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  return NS_TableDrivenQI(this, kInterfaceTable, aIID, aInstancePtr);
}

NS_IMETHODIMP_(nsrefcnt) CZolvaneTools::AddRef() { return ++mRefCnt; }

NS_IMETHODIMP_(nsrefcnt) CZolvaneTools::Release() {
  const nsrefcnt count = --mRefCnt;
  if (count != 0) {
    return count;
  }
  // Stable while the destructor runs: a Release reached from inside it cannot bring the
  // count to 0 a second time.
  mRefCnt = 1;
  delete this;
  return 0;
}

NS_IMETHODIMP CZolvaneTools::Fingerprint(const nsACString& aText, char** aResult) {
  if (mSuffix.empty()) {
    return NS_ERROR_NOT_INITIALIZED;
  }
  if (aResult == nullptr) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (*aResult != nullptr) {
    return NS_ERROR_INVALID_ARG;
  }
  try {
    const char* data = nullptr;
    const PRUint32 length = NS_CStringGetData(aText, &data, nullptr);
    // The digits are written straight into the caller's block. Null when memory is short:
    // the caller then gets null and NS_OK.
    char* digits = static_cast<char*>(nsMemory::Alloc(kFingerprintDigits + 1));
    if (digits != nullptr) {
      FingerprintDigits(reinterpret_cast<const unsigned char*>(data), length, digits);
    }
    *aResult = digits;
    return NS_OK;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}
