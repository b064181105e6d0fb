// zolvane-example: the smallest host of the ZolvaneTools component.
//
//   zolvane-example [TEXT [LIBRARY]]
//
// Starts the host runtime, loads the component library (LIBRARY, or the
// libZolvaneTools.so of this build), creates the component by its contract ID, prints
// the fingerprint of TEXT (default "hello") as 40 hex digits on stdout, and shuts down.
// It knows the component only through IZolvaneTools.h, as any host would.
//
// Exit status, one per stage, with a message on stderr:
//   0 success; 1 runtime start; 2 load; 3 create; 4 call; 64 usage.
#include "IZolvaneTools.h"
#include "ZolvaneHostRuntime.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

#include <cstdio>

namespace {

enum ExitStatus {
  kOk = 0,
  kStartFailed = 1,
  kLoadFailed = 2,
  kCreateFailed = 3,
  kCallFailed = 4,
  kUsage = 64,
};

void Report(const char* aStage, nsresult aResult, const char* aMessage) {
  const char* name = ZolvaneHost_ResultName(aResult);
  std::fprintf(stderr, "zolvane-example: %s failed: %s (0x%08x)%s%s\n", aStage,
               name ? name : "unknown result", aResult, aMessage && *aMessage ? ": " : "",
               aMessage ? aMessage : "");
}

int Run(ZolvaneHostRuntime* aRuntime, const char* aText, const char* aLibrary) {
  nsresult rv = ZolvaneHost_LoadComponentLibrary(aRuntime, aLibrary);
  if (NS_FAILED(rv)) {
    Report("load", rv, ZolvaneHost_LastError(aRuntime));
    return kLoadFailed;
  }

  IZolvaneTools* tools = nullptr;
  rv = ZolvaneHost_ComponentManager(aRuntime)->CreateInstanceByContractID(
      ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID, reinterpret_cast<void**>(&tools));
  if (NS_FAILED(rv)) {
    Report("create", rv, ZolvaneHost_LastError(aRuntime));
    return kCreateFailed;
  }

  nsCStringContainer text;
  rv = NS_CStringContainerInit2(text, aText, PR_UINT32_MAX, NS_CSTRING_CONTAINER_INIT_DEPEND);
  char* digits = nullptr;
  if (NS_SUCCEEDED(rv)) {
    rv = tools->Fingerprint(text, &digits);
  }
  NS_CStringContainerFinish(text);
  tools->Release();
  if (NS_FAILED(rv) || !digits) {
    Report("call", NS_FAILED(rv) ? rv : NS_ERROR_OUT_OF_MEMORY,
           NS_FAILED(rv) ? "Fingerprint" : "Fingerprint gave no text");
    return kCallFailed;
  }
  std::printf("%s\n", digits);
  NS_Free(digits);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: zolvane-example [TEXT [LIBRARY]]\n");
    return kUsage;
  }
  const char* text = argc > 1 ? argv[1] : "hello";
#ifdef ZOLVANE_EXAMPLE_LIBRARY
  const char* library = argc > 2 ? argv[2] : ZOLVANE_EXAMPLE_LIBRARY;
#else
  if (argc < 3) {
    std::fprintf(stderr, "zolvane-example: this build has no component library; name one\n");
    return kUsage;
  }
  const char* library = argv[2];
#endif

  ZolvaneHostRuntime* runtime = nullptr;
  const nsresult rv = ZolvaneHost_CreateRuntime(&runtime);
  if (NS_FAILED(rv)) {
    Report("runtime start", rv, nullptr);
    return kStartFailed;
  }
  const int status = Run(runtime, text, library);
  ZolvaneHost_ShutdownRuntime(runtime);
  return status;
}
