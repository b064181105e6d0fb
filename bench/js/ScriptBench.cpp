// The cost of the script bridge: fingerprint of a 32-byte text called from a script loop,
// beside the same calls from C++ through the interface, in one run. Each benchmark
// iteration makes kCallsPerIteration calls, so the two rows compare per-call times
// directly (bench/ratios.py pairs BM_<Work>_Bridge with BM_<Work>_Native; target for
// fingerprint <= 1.5x).
#include <benchmark/benchmark.h>

#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "IZolvaneTools.h"
#include "Shell.h"
#include "ZolvaneHostRuntime.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

namespace {

constexpr int kCallsPerIteration = 1000;
const char kText[] = "The quick brown fox jumps over t";  // 32 bytes
static_assert(sizeof kText == 33, "a 32-byte text");

[[noreturn]] void Die(const char* aWhat) {
  std::fprintf(stderr, "bench_js: %s\n", aWhat);
  std::exit(1);
}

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

void BM_Fingerprint32_Native(benchmark::State& aState) {
  ZolvaneHostRuntime* runtime = nullptr;
  IZolvaneTools* tools = CreateTools(&runtime);
  for (auto _ : aState) {
    for (int i = 0; i < kCallsPerIteration; ++i) {
      // What a host does per call: wrap the text, call, take and free the result.
      nsCStringContainer text;
      NS_CStringContainerInit2(
          text, kText, sizeof kText - 1,
          NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
      char* digits = nullptr;
      tools->Fingerprint(text, &digits);
      benchmark::DoNotOptimize(digits);
      NS_Free(digits);
      NS_CStringContainerFinish(text);
    }
  }
  aState.SetItemsProcessed(aState.iterations() * kCallsPerIteration);
  tools->Release();
  ZolvaneHost_ShutdownRuntime(runtime);
}

// The same with setKey, whose result is a boolean, so no result string is made. setKey
// runs the cipher's key schedule (about 30 us a call), which hides the bridge's own cost
// of some tens of ns: this pair shows that the bridge adds little to a heavy call, not
// what a call through the bridge costs by itself.
void BM_SetKey32_Native(benchmark::State& aState) {
  ZolvaneHostRuntime* runtime = nullptr;
  IZolvaneTools* tools = CreateTools(&runtime);
  for (auto _ : aState) {
    for (int i = 0; i < kCallsPerIteration; ++i) {
      nsCStringContainer text;
      NS_CStringContainerInit2(
          text, kText, sizeof kText - 1,
          NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
      PRBool loaded = PR_FALSE;
      tools->SetKey(text, &loaded);
      benchmark::DoNotOptimize(loaded);
      NS_CStringContainerFinish(text);
    }
  }
  aState.SetItemsProcessed(aState.iterations() * kCallsPerIteration);
  tools->Release();
  ZolvaneHost_ShutdownRuntime(runtime);
}

// One shell for the process (the engine starts once).
zjs::Shell& TheShell() {
  static zjs::Shell* shell = [] {
    auto* made = new zjs::Shell();
    if (made->Start(ZOLVANE_BENCH_COMPONENT, {}) != zjs::kExitOk) {
      Die("the shell could not start");
    }
    const std::string setup =
        "var tools = Cc['@zolvane.org/zolvanetools;1'].createInstance(Ci.IZolvaneTools);\n"
        "var text = '" +
        std::string(kText) +
        "';\n"
        "function loop(n) { let r; for (let i = 0; i < n; ++i) r = tools.fingerprint(text); return "
        "r; }\n"
        "function loopSetKey(n) { let r; for (let i = 0; i < n; ++i) r = tools.setKey(text); "
        "return r; }\n"
        "loop(10000); loopSetKey(10000);\n";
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
void BM_SetKey32_Bridge(benchmark::State& aState) { RunScriptLoop(aState, "loopSetKey"); }

BENCHMARK(BM_Fingerprint32_Native);
BENCHMARK(BM_Fingerprint32_Bridge);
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
