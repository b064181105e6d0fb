// The i386 Linux host of the skewed-stack cases (SkewedCases.h): loads a component library with
// dlopen as a host's native loader does, hands it the host runtime's component manager and a
// file for the library, and runs every entry aligned and at the four skews.
//
//   skewed_stack_host LIBRARY shipped    the shipped library: its SHA-1 takes the SHA
//                                        extensions where the CPU has them
//   skewed_stack_host LIBRARY portable   the testing build whose SHA-1 is forced onto the
//                                        portable compression
//
// Exit status: 0 every case equal at every skew; 1 a case differed; 2 usage; 3 the library or
// the runtime did not load; 77 (skipped) the shipped library passed on a CPU without the SHA
// extensions, so their path was not exercised. A fault is reported with the case and skew it
// happened in, and ends the program by the same signal.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "SkewedCases.h"
#include "ZolvaneHostRuntime.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

namespace {

const char* gCall = "(before the first call)";

void Calling(const char* aWhat) { gCall = aWhat; }

void OnFault(int aSignal) {
  const char* name = aSignal == SIGSEGV ? "SIGSEGV" : aSignal == SIGBUS ? "SIGBUS" : "SIGILL";
  const char* parts[] = {"FAIL: ", name, " in ", gCall, "\n"};
  for (const char* part : parts) {
    if (write(STDOUT_FILENO, part, std::strlen(part)) < 0) {
      break;
    }
  }
  signal(aSignal, SIG_DFL);
  raise(aSignal);
}

void* NewString(const char* aBytes, uint32_t aLength) {
  auto* container = new nsCStringContainer;
  if (NS_CStringContainerInit2(*container, aBytes, aLength, 0) != NS_OK) {
    std::printf("FAIL: the host could not copy %u bytes\n", static_cast<unsigned>(aLength));
  }
  return static_cast<nsACString*>(container);
}

uint32_t BytesOf(void* aString, const char** aData) {
  return NS_CStringGetData(*static_cast<nsACString*>(aString), aData);
}

void DeleteString(void* aString) {
  auto* container = static_cast<nsCStringContainer*>(static_cast<nsACString*>(aString));
  NS_CStringContainerFinish(*container);
  delete container;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 3 ||
      (std::strcmp(argv[2], "shipped") != 0 && std::strcmp(argv[2], "portable") != 0)) {
    std::fprintf(stderr, "usage: skewed_stack_host LIBRARY shipped|portable\n");
    return 2;
  }
  const bool shipped = std::strcmp(argv[2], "shipped") == 0;
  for (int fault : {SIGSEGV, SIGBUS, SIGILL}) {
    signal(fault, OnFault);
  }

  ZolvaneHostRuntime* runtime = nullptr;
  nsIFile* location = nullptr;
  if (ZolvaneHost_CreateRuntime(&runtime) != NS_OK ||
      ZolvaneHost_NewFile(argv[1], &location) != NS_OK) {
    std::printf("the host runtime did not start\n");
    return 3;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  const void* getModule = library ? dlsym(library, "NSGetModule") : nullptr;
  if (!getModule) {
    std::printf("cannot load NSGetModule from %s: %s\n", argv[1], dlerror());
    return 3;
  }

  const int sha = SkewCpuHasShaExtensions();
  std::printf("%s, on a CPU %s the SHA extensions\n",
              shipped ? "the shipped library" : "the testing build, SHA-1 forced portable",
              sha ? "with" : "without");
  const SkewHost host = {ZolvaneHost_ComponentManager(runtime),
                         location,
                         NewString,
                         BytesOf,
                         DeleteString,
                         NS_Free,
                         Calling};
  const int failures = RunSkewedCases(&host, getModule);
  location->Release();
  ZolvaneHost_ShutdownRuntime(runtime);
  if (failures) {
    return 1;
  }
  if (shipped && !sha) {
    std::printf(
        "not exercised: the SHA-extension path of SHA-1 (this CPU lacks the SHA "
        "extensions); every other path passed\n");
    return 77;
  }
  return 0;
}
