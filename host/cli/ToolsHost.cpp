// Contracts in ToolsHost.h.
#include "ToolsHost.h"

#include "Texts.h"
#include "nsXPCOM.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace zolvane_cli {

namespace {

// Interface texts carry a 32-bit length.
bool FitsInterface(std::string_view aText) {
  return aText.size() < std::numeric_limits<PRUint32>::max();
}

// What an operation that hands out an NS_Alloc'd text answered: its failure (the text, if
// any, freed), NS_ERROR_OUT_OF_MEMORY when it succeeded with no text, else NS_OK.
nsresult CheckText(nsresult aResult, char* aText) {
  if (NS_FAILED(aResult)) {
    if (aText) {
      NS_Free(aText);
    }
    return aResult;
  }
  return aText ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

// Appends an NS_Alloc'd result text to *aOut and frees it.
nsresult TakeText(nsresult aResult, char* aText, std::string* aOut) {
  const nsresult rv = CheckText(aResult, aText);
  if (NS_FAILED(rv)) {
    return rv;
  }
  // Freed also when appending runs out of memory, which a batch stops on.
  const std::unique_ptr<char, decltype(&NS_Free)> text(aText, &NS_Free);
  aOut->append(text.get());
  return NS_OK;
}

// An nsACString over bytes the caller keeps alive, not copied.
class BorrowedText {
 public:
  explicit BorrowedText(std::string_view aText) {
    mResult = NS_CStringContainerInit2(
        mString, aText.data(), static_cast<PRUint32>(aText.size()),
        NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
    if (NS_FAILED(mResult)) {
      NS_CStringContainerInit(mString);
    }
  }
  BorrowedText(const BorrowedText&) = delete;
  BorrowedText& operator=(const BorrowedText&) = delete;
  ~BorrowedText() { NS_CStringContainerFinish(mString); }
  nsresult Result() const { return mResult; }
  const nsACString& String() const { return mString; }

 private:
  nsCStringContainer mString;
  nsresult mResult;
};

}  // namespace

void FreeComponentText(void* aText) { NS_Free(aText); }

std::string ResultText(nsresult aResult) {
  const char* name = ZolvaneHost_ResultName(aResult);
  char value[16];
  std::snprintf(value, sizeof value, "0x%08x", aResult);
  return std::string(name ? name : "unknown result") + " (" + value + ")";
}

Tools::Tools(IZolvaneTools* aObject) : mObject(aObject) { NS_CStringContainerInit(mOpened); }

Tools::~Tools() {
  NS_CStringContainerFinish(mOpened);
  if (mObject) {
    mObject->Release();
  }
}

nsresult Tools::Fingerprint(std::string_view aText, std::string* aOut) {
  if (!FitsInterface(aText)) {
    return NS_ERROR_INVALID_ARG;
  }
  BorrowedText text(aText);
  if (NS_FAILED(text.Result())) {
    return text.Result();
  }
  char* digits = nullptr;
  const nsresult rv = mObject->Fingerprint(text.String(), &digits);
  return TakeText(rv, digits, aOut);
}

nsresult Tools::Encrypt(std::string_view aText, std::string* aOut) {
  char* sealed = nullptr;
  std::size_t length = 0;
  const nsresult rv = EncryptToBlock(aText, &sealed, &length);
  if (NS_FAILED(rv)) {
    return rv;
  }
  // Freed also when appending runs out of memory, which a batch stops on.
  const std::unique_ptr<char, decltype(&NS_Free)> held(sealed, &NS_Free);
  aOut->append(sealed, length);
  return NS_OK;
}

nsresult Tools::EncryptToBlock(std::string_view aText, char** aSealed, std::size_t* aLength) {
  *aSealed = nullptr;
  if (!FitsInterface(aText)) {
    return NS_ERROR_INVALID_ARG;
  }
  BorrowedText text(aText);
  if (NS_FAILED(text.Result())) {
    return text.Result();
  }
  char* sealed = nullptr;
  const nsresult encrypted = mObject->Encrypt(text.String(), &sealed);
  const nsresult rv = CheckText(encrypted, sealed);
  if (NS_FAILED(rv)) {
    return rv;
  }
  // The length follows from the text's, as the format fixes it, so the digits need not be
  // counted again. But --component may load any build: a text whose NUL does not stand at
  // that length is not this format's, and is refused rather than cut or run past. (A build
  // whose text is shorter than the format's would be read one byte past its own NUL here;
  // every build of this component gives the format's length.) A text longer than this build
  // seals is a foreign build's, and is measured.
  const std::size_t length =
      aText.size() <= kMostPlainBytes ? SealedDigits(aText.size()) : std::strlen(sealed);
  if (sealed[length] != '\0') {
    NS_Free(sealed);
    return NS_ERROR_UNEXPECTED;
  }
  *aSealed = sealed;
  *aLength = length;
  return NS_OK;
}

nsresult Tools::Decrypt(const char* aHex, std::string_view* aOut) {
  const nsresult rv = mObject->Decrypt(aHex, mOpened);
  if (NS_FAILED(rv)) {
    return rv;
  }
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(mOpened, &data);
  *aOut = data ? std::string_view(data, length) : std::string_view();
  return NS_OK;
}

void Tools::WipeOpened() {
  char* data = nullptr;
  const PRUint32 length = NS_CStringGetMutableData(mOpened, PR_UINT32_MAX, &data);
  if (data) {
    volatile char* bytes = data;  // dead stores once wiped, which is the point
    for (PRUint32 i = 0; i < length; ++i) {
      bytes[i] = 0;
    }
  }
  NS_CStringSetData(mOpened, "", 0);
}

nsresult Tools::SetKey(std::string_view aKey, bool* aLoaded) {
  if (!FitsInterface(aKey)) {
    return NS_ERROR_INVALID_ARG;
  }
  BorrowedText key(aKey);
  if (NS_FAILED(key.Result())) {
    return key.Result();
  }
  PRBool loaded = PR_FALSE;
  const nsresult rv = mObject->SetKey(key.String(), &loaded);
  if (NS_SUCCEEDED(rv)) {
    *aLoaded = loaded != PR_FALSE;
  }
  return rv;
}

ToolsHost::~ToolsHost() { ZolvaneHost_ShutdownRuntime(mRuntime); }

bool ToolsHost::Start(const std::string& aLibrary, std::string* aError) {
  nsresult rv = ZolvaneHost_CreateRuntime(&mRuntime);
  if (NS_FAILED(rv)) {
    *aError = "cannot start the host runtime: " + ResultText(rv);
    return false;
  }
  rv = ZolvaneHost_LoadComponentLibrary(mRuntime, aLibrary.c_str());
  if (rv == NS_ERROR_NOT_INITIALIZED) {
    mUnstamped = true;
    *aError = "the component carries no key suffix: stamp it with `zolvane stamp` (" + aLibrary +
              ")";
    return false;
  }
  if (NS_FAILED(rv)) {
    *aError = "cannot load the component: " + std::string(ZolvaneHost_LastError(mRuntime)) + " [" +
              ResultText(rv) + "]";
    return false;
  }
  return true;
}

std::unique_ptr<Tools> ToolsHost::Create(std::string* aError) {
  IZolvaneTools* object = nullptr;
  const nsresult rv = ZolvaneHost_ComponentManager(mRuntime)->CreateInstanceByContractID(
      ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID, reinterpret_cast<void**>(&object));
  if (NS_FAILED(rv) || !object) {
    *aError = "cannot create the component: " + std::string(ZolvaneHost_LastError(mRuntime)) +
              " [" + ResultText(NS_FAILED(rv) ? rv : NS_ERROR_FAILURE) + "]";
    return nullptr;
  }
  return std::make_unique<Tools>(object);
}

}  // namespace zolvane_cli
