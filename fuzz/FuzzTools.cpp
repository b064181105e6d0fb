// The tools object under arbitrary input, through its interface: no input may crash it,
// leak, or break its word. Every result is NS_OK or NS_ERROR_FAILURE; a failed Decrypt or
// SetKey keeps what it was given; what Encrypt seals, Decrypt opens to the same bytes.
// Input: byte 0 picks the operation, the rest is its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IZolvaneTools.h"
#include "ZolvaneModule.h"
#include "nsStringAPI.h"
#include "nsXPCOM.h"

namespace {

IZolvaneTools* NewTools() {
  void* object = nullptr;
  if (CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, &object) != NS_OK) {
    std::abort();
  }
  return static_cast<IZolvaneTools*>(object);
}

std::string Seal(IZolvaneTools* aTools, const std::string& aText) {
  const nsCString text(aText.data(), static_cast<PRUint32>(aText.size()));
  char* sealed = nullptr;
  if (aTools->Encrypt(text, &sealed) != NS_OK || sealed == nullptr) {
    std::abort();
  }
  std::string result(sealed);
  NS_Free(sealed);
  return result;
}

std::string Open(IZolvaneTools* aTools, const std::string& aHex) {
  nsCString out;
  if (aTools->Decrypt(aHex.c_str(), out) != NS_OK) {
    std::abort();
  }
  return std::string(out.BeginReading(), out.Length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  IZolvaneTools* tools = NewTools();
  const std::string probe = "probe text";

  switch (data[0] % 4) {
    case 0: {  // any key, plain: the object still seals and opens its own texts
      PRBool loaded = PR_FALSE;
      const nsCString key(text.data(), static_cast<PRUint32>(text.size()));
      const nsresult rv = tools->SetKey(key, &loaded);
      if (rv != NS_OK && rv != NS_ERROR_FAILURE) std::abort();
      if (Open(tools, Seal(tools, probe)) != probe) std::abort();
      break;
    }
    case 1: {  // any hex text: opens, is refused, or fails keeping the output
      nsCString out("kept", 4);
      const nsresult rv = tools->Decrypt(text.c_str(), out);
      if (rv == NS_ERROR_FAILURE) {
        if (std::string(out.BeginReading(), out.Length()) != "kept") std::abort();
      } else if (rv != NS_OK) {
        std::abort();
      }
      break;
    }
    case 2: {  // any text seals and opens to itself
      if (Open(tools, Seal(tools, text)) != text) std::abort();
      break;
    }
    default: {  // any sealed key: on failure the key loaded before still works
      PRBool loaded = PR_FALSE;
      const nsCString before("before", 6);
      if (tools->SetKey(before, &loaded) != NS_OK || !loaded) std::abort();
      const std::string sealedUnderBefore = Seal(tools, probe);
      const std::string keyText = "crypt:" + text;
      const nsCString key(keyText.data(), static_cast<PRUint32>(keyText.size()));
      const nsresult rv = tools->SetKey(key, &loaded);
      if (rv == NS_ERROR_FAILURE) {
        if (Open(tools, sealedUnderBefore) != probe) std::abort();
      } else if (rv != NS_OK) {
        std::abort();
      }
      break;
    }
  }
  tools->Release();
  return 0;
}
