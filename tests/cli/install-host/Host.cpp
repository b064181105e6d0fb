// Prints the fingerprint of each argument, through the installed host runtime and
// component: what a host author's first program does.
#include "IZolvaneTools.h"
#include "ZolvaneHostRuntime.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

#include <cstdio>
#include <cstring>

// Takes one tools object through the layers, from runtime to component library to component
// manager, and prints a fingerprint line per argument. The object is released before its runtime
// is shut down. A failed load or creation returns 3, while an argument that fails only sets the
// status to 1 and the rest still run.
int main(int argc, char** argv) {
  ZolvaneHostRuntime* runtime = nullptr;
  if (NS_FAILED(ZolvaneHost_CreateRuntime(&runtime)) ||
      NS_FAILED(ZolvaneHost_LoadComponentLibrary(runtime, COMPONENT))) {
    // A null runtime has no error text to ask for.
    std::fprintf(stderr, "load failed: %s\n", runtime ? ZolvaneHost_LastError(runtime) : "");
    return 3;
  }
  IZolvaneTools* tools = nullptr;
  if (NS_FAILED(ZolvaneHost_ComponentManager(runtime)->CreateInstanceByContractID(
          ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID,
          reinterpret_cast<void**>(&tools)))) {
    std::fprintf(stderr, "create failed: %s\n", ZolvaneHost_LastError(runtime));
    return 3;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    nsCStringContainer text;
    NS_CStringContainerInit2(text, argv[i], static_cast<PRUint32>(std::strlen(argv[i])));
    char* digits = nullptr;
    if (NS_SUCCEEDED(tools->Fingerprint(text, &digits)) && digits) {
      std::printf("%s\n", digits);
      NS_Free(digits);
    } else {
      status = 1;
    }
    NS_CStringContainerFinish(text);
  }
  tools->Release();
  ZolvaneHost_ShutdownRuntime(runtime);
  return status;
}
