// The cost of the script bridge: each method on a 32-byte text called from a script loop,
// beside the same calls from C++ through the interface, in one run. Each benchmark
// iteration makes kCallsPerIteration calls, so the two rows compare per-call times
// directly (bench/ratios.py pairs BM_<Work>_Bridge with BM_<Work>_Native; target for
// fingerprint <= 1.5x).
//
// The Stub rows call an object of this benchmark whose methods do no work. StubSetKey (a
// boolean result): the difference of its two rows is the bridge's own cost per call (the
// call from the JIT, the `this` and argument checks, the text handed over). StubFingerprint
// (a copy of a fixed 40-digit result): that plus the result made into a string of the
// engine's and the component's block freed, which bounds what a call's ratio can come down
// to.
#include <benchmark/benchmark.h>

#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IZolvaneTools.h"
#include "Shell.h"
#include "ZolvaneHostRuntime.h"
#include "nsIComponentRegistrar.h"
#include "nsIFactory.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

namespace {

constexpr int kCallsPerIteration = 1000;
const char kText[] = "The quick brown fox jumps over t";  // 32 bytes
static_assert(sizeof kText == 33, "a 32-byte text");
const char kKey[] = "bench key";
const char kStubContract[] = "@zolvane.org/bench-stub;1";
// {5e1f0b7a-3c2d-4e8f-9a6b-0c1d2e3f4a5b}
constexpr nsCID kStubCID = {0x5e1f0b7a, 0x3c2d, 0x4e8f, {0x9a, 0x6b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x5b}};
const char kStubDigits[] = "0123456789abcdef0123456789abcdef01234567";  // 40 digits

[[noreturn]] void Die(const char* aWhat) {
  std::fprintf(stderr, "bench_js: %s\n", aWhat);
  std::exit(1);
}

// IZolvaneTools with no work behind it: Fingerprint answers a copy of kStubDigits, as the
// component answers its digest (an NS_Alloc block the caller frees).
class StubTools final : public IZolvaneTools, public nsIFactory {
 public:
  StubTools() = default;
  StubTools(const StubTools&) = delete;
  StubTools& operator=(const StubTools&) = delete;
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    if (aIID.Equals(IZolvaneTools::kIID) || aIID.Equals(nsISupports::kIID)) {
      *aResult = static_cast<IZolvaneTools*>(this);
    } else if (aIID.Equals(nsIFactory::kIID)) {
      *aResult = static_cast<nsIFactory*>(this);
    } else {
      *aResult = nullptr;
      return NS_NOINTERFACE;
    }
    AddRef();
    return NS_OK;
  }
  // One object for the process, never freed.
  NS_IMETHOD_(nsrefcnt) AddRef() override { return 2; }
  NS_IMETHOD_(nsrefcnt) Release() override { return 1; }
  NS_IMETHOD Fingerprint(const nsACString&, char** aResult) override {
    *aResult = static_cast<char*>(NS_Alloc(sizeof kStubDigits));
    if (*aResult) {
      std::memcpy(*aResult, kStubDigits, sizeof kStubDigits);
    }
    return NS_OK;
  }
  NS_IMETHOD SetKey(const nsACString&, PRBool* aResult) override {
    *aResult = PR_TRUE;
    return NS_OK;
  }
  NS_IMETHOD Encrypt(const nsACString& aText, char** aResult) override {
    return Fingerprint(aText, aResult);
  }
  NS_IMETHOD Decrypt(const char*, nsACString& aResult) override {
    return NS_CStringSetData(aResult, kText, sizeof kText - 1);
  }
  NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) override {
    return aOuter ? NS_ERROR_NO_AGGREGATION : QueryInterface(aIID, aResult);
  }
  NS_IMETHOD LockFactory(PRBool) override { return NS_OK; }
};

StubTools gStub;

// A runtime with the component loaded, and one object made by contract ID, as a host makes it.
IZolvaneTools* CreateTools(ZolvaneHostRuntime** aRuntime) {
  IZolvaneTools* tools = nullptr;
  if (NS_FAILED(ZolvaneHost_CreateRuntime(aRuntime)) ||
      NS_FAILED(ZolvaneHost_LoadComponentLibrary(*aRuntime, ZOLVANE_BENCH_COMPONENT)) ||
      NS_FAILED(ZolvaneHost_ComponentManager(*aRuntime)->CreateInstanceByContractID(
          ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID,
          reinterpret_cast<void**>(&tools)))) {
    Die("the component could not be created");
  }
  return tools;
}

// What a host does per call: wrap the text, call, take the result and free it.
enum class Work { kFingerprint, kEncrypt, kDecrypt };

template <Work aWork>
void RunNative(benchmark::State& aState, IZolvaneTools* aTools) {
  PRBool loaded = PR_FALSE;
  nsCStringContainer key;
  NS_CStringContainerInit2(key, kKey, sizeof kKey - 1,
                           NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
  aTools->SetKey(key, &loaded);
  NS_CStringContainerFinish(key);
  std::string sealed;
  if (aWork == Work::kDecrypt) {
    nsCStringContainer text;
    NS_CStringContainerInit2(text, kText, sizeof kText - 1,
                             NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
    char* hex = nullptr;
    aTools->Encrypt(text, &hex);
    sealed = hex ? hex : "";
    NS_Free(hex);
    NS_CStringContainerFinish(text);
  }
  for (auto _ : aState) {
    for (int i = 0; i < kCallsPerIteration; ++i) {
      if (aWork == Work::kDecrypt) {
        nsCStringContainer out;
        NS_CStringContainerInit(out);
        aTools->Decrypt(sealed.c_str(), out);
        const char* data = nullptr;
        benchmark::DoNotOptimize(NS_CStringGetData(out, &data, nullptr));
        benchmark::DoNotOptimize(data);
        NS_CStringContainerFinish(out);
        continue;
      }
      nsCStringContainer text;
      NS_CStringContainerInit2(text, kText, sizeof kText - 1,
                               NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
      char* result = nullptr;
      if (aWork == Work::kFingerprint) {
        aTools->Fingerprint(text, &result);
      } else {
        aTools->Encrypt(text, &result);
      }
      benchmark::DoNotOptimize(result);
      NS_Free(result);
      NS_CStringContainerFinish(text);
    }
  }
  aState.SetItemsProcessed(aState.iterations() * kCallsPerIteration);
}

template <Work aWork>
void BM_Native(benchmark::State& aState) {
  ZolvaneHostRuntime* runtime = nullptr;
  IZolvaneTools* tools = CreateTools(&runtime);
  RunNative<aWork>(aState, tools);
  tools->Release();
  ZolvaneHost_ShutdownRuntime(runtime);
}

void BM_Fingerprint32_Native(benchmark::State& aState) { BM_Native<Work::kFingerprint>(aState); }
void BM_Encrypt32_Native(benchmark::State& aState) { BM_Native<Work::kEncrypt>(aState); }
void BM_Decrypt32_Native(benchmark::State& aState) { BM_Native<Work::kDecrypt>(aState); }
void BM_StubFingerprint32_Native(benchmark::State& aState) {
  RunNative<Work::kFingerprint>(aState, &gStub);
}

void RunSetKeyNative(benchmark::State& aState, IZolvaneTools* aTools) {
  for (auto _ : aState) {
    for (int i = 0; i < kCallsPerIteration; ++i) {
      nsCStringContainer text;
      NS_CStringContainerInit2(
          text, kText, sizeof kText - 1,
          NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
      PRBool loaded = PR_FALSE;
      aTools->SetKey(text, &loaded);
      benchmark::DoNotOptimize(loaded);
      NS_CStringContainerFinish(text);
    }
  }
  aState.SetItemsProcessed(aState.iterations() * kCallsPerIteration);
}

void BM_StubSetKey32_Native(benchmark::State& aState) { RunSetKeyNative(aState, &gStub); }

// The same with setKey, whose result is a boolean, so no result string is made. setKey
// runs the cipher's key schedule (about 30 us a call), which hides the bridge's own cost
// of some tens of ns: this pair shows that the bridge adds little to a heavy call, not
// what a call through the bridge costs by itself.
void BM_SetKey32_Native(benchmark::State& aState) {
  ZolvaneHostRuntime* runtime = nullptr;
  IZolvaneTools* tools = CreateTools(&runtime);
  RunSetKeyNative(aState, tools);
  tools->Release();
  ZolvaneHost_ShutdownRuntime(runtime);
}

// The stub's factory, registered with the shell's runtime under a contract of its own.
void RegisterStub(zjs::Shell& aShell) {
  nsIComponentRegistrar* registrar = nullptr;
  if (NS_FAILED(ZolvaneHost_ComponentManager(aShell.Runtime())
                    ->QueryInterface(nsIComponentRegistrar::kIID,
                                     reinterpret_cast<void**>(&registrar))) ||
      NS_FAILED(registrar->RegisterFactory(kStubCID, "bench stub", kStubContract,
                                           static_cast<nsIFactory*>(&gStub)))) {
    Die("the stub could not be registered");
  }
  registrar->Release();
}

// One shell for the process (the engine starts once).
zjs::Shell& TheShell() {
  static zjs::Shell* shell = [] {
    auto* made = new zjs::Shell();
    if (made->Start(ZOLVANE_BENCH_COMPONENT, {}) != zjs::kExitOk) {
      Die("the shell could not start");
    }
    RegisterStub(*made);
    const std::string setup =
        "var tools = Cc['@zolvane.org/zolvanetools;1'].createInstance(Ci.IZolvaneTools);\n"
        "var stub = Cc['" + std::string(kStubContract) + "'].createInstance(Ci.IZolvaneTools);\n"
        "var text = '" + std::string(kText) + "';\n"
        "tools.setKey('" + std::string(kKey) + "');\n"
        "var sealed = tools.encrypt(text);\n"
        "function loop(n) { let r; for (let i = 0; i < n; ++i) r = tools.fingerprint(text); return "
        "r; }\n"
        "function loopEncrypt(n) { let r; for (let i = 0; i < n; ++i) r = tools.encrypt(text); "
        "return r; }\n"
        "function loopDecrypt(n) { let r; for (let i = 0; i < n; ++i) r = tools.decrypt(sealed); "
        "return r; }\n"
        "function loopStub(n) { let r; for (let i = 0; i < n; ++i) r = stub.fingerprint(text); "
        "return r; }\n"
        "function loopStubSetKey(n) { let r; for (let i = 0; i < n; ++i) r = stub.setKey(text); "
        "return r; }\n"
        "function loopSetKey(n) { let r; for (let i = 0; i < n; ++i) r = tools.setKey(text); "
        "return r; }\n"
        "if (tools.decrypt(sealed) !== text || stub.fingerprint(text).length !== 40) throw 1;\n"
        "loop(10000); loopEncrypt(10000); loopDecrypt(10000); loopStub(10000); loopStubSetKey(10000);\n"
        "loopSetKey(100); tools.setKey('" + std::string(kKey) + "');\n";
    if (!made->RunCode(setup, "bench-setup") || made->Status() != zjs::kExitOk) {
      Die("the benchmark script failed");
    }
    return made;
  }();
  return *shell;
}

void RunScriptLoop(benchmark::State& aState, const char* aFunction) {
  zjs::Shell& shell = TheShell();
  JSContext* cx = shell.Context();
  JS::RootedObject global(cx, shell.Global());
  JS::RootedValueArray<1> args(cx);
  args[0].setInt32(kCallsPerIteration);
  JS::RootedValue result(cx);
  for (auto _ : aState) {
    if (!JS_CallFunctionName(cx, global, aFunction, args, &result)) {
      Die("the script loop failed");
    }
    benchmark::DoNotOptimize(result.get().asRawBits());
  }
  aState.SetItemsProcessed(aState.iterations() * kCallsPerIteration);
}

void BM_Fingerprint32_Bridge(benchmark::State& aState) { RunScriptLoop(aState, "loop"); }
void BM_Encrypt32_Bridge(benchmark::State& aState) { RunScriptLoop(aState, "loopEncrypt"); }
void BM_Decrypt32_Bridge(benchmark::State& aState) { RunScriptLoop(aState, "loopDecrypt"); }
void BM_StubFingerprint32_Bridge(benchmark::State& aState) { RunScriptLoop(aState, "loopStub"); }
void BM_StubSetKey32_Bridge(benchmark::State& aState) { RunScriptLoop(aState, "loopStubSetKey"); }
void BM_SetKey32_Bridge(benchmark::State& aState) {
  RunScriptLoop(aState, "loopSetKey");
}

BENCHMARK(BM_Fingerprint32_Native);
BENCHMARK(BM_Fingerprint32_Bridge);
BENCHMARK(BM_Encrypt32_Native);
BENCHMARK(BM_Encrypt32_Bridge);
BENCHMARK(BM_Decrypt32_Native);
BENCHMARK(BM_Decrypt32_Bridge);
BENCHMARK(BM_StubFingerprint32_Native);
BENCHMARK(BM_StubFingerprint32_Bridge);
BENCHMARK(BM_StubSetKey32_Native);
BENCHMARK(BM_StubSetKey32_Bridge);
BENCHMARK(BM_SetKey32_Native);
BENCHMARK(BM_SetKey32_Bridge);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The shell's engine is shut down in order, releasing the script's instance.
  TheShell().Stop();
  return 0;
}
