// Fingerprint of a 32-byte text through the interface pointer, the result freed in the
// loop, beside the same arithmetic done with OpenSSL's one-shot MD5() and SHA1() and a
// plain hex loop. At the end it prints the ratio of our time to OpenSSL's (median of
// the repetitions when --benchmark_repetitions is given).
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() and SHA1() are what we compare with
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CZolvaneTools.h"
#include "FingerprintConstants.h"
#include "FingerprintDigest.h"
#include "ZolvaneModule.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

namespace {

constexpr char kText[] = "0123456789abcdefghijklmnopqrstuv";
constexpr std::size_t kTextLength = sizeof kText - 1;
static_assert(kTextLength == 32, "a 32-byte text");

void BM_Fingerprint_Ours(benchmark::State& state) {
  void* result = nullptr;
  if (CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, &result) != NS_OK) {
    state.SkipWithError("no tools object");
    return;
  }
  IZolvaneTools* tools = static_cast<IZolvaneTools*>(result);
  nsCStringContainer text;
  NS_CStringContainerInit2(text, kText, kTextLength, 0);
  for (auto _ : state) {
    char* digits = nullptr;
    benchmark::DoNotOptimize(tools->Fingerprint(text, &digits));
    benchmark::DoNotOptimize(digits);
    NS_Free(digits);
  }
  NS_CStringContainerFinish(text);
  tools->Release();
}

// The arithmetic alone, without the interface and the result block: shows how much of
// the time is fixed cost.
void BM_FingerprintDigits_Ours(benchmark::State& state) {
  char digits[kFingerprintDigits + 1];
  for (auto _ : state) {
    FingerprintDigits(reinterpret_cast<const unsigned char*>(kText), kTextLength, digits);
    benchmark::DoNotOptimize(digits);
  }
}

void BM_Fingerprint_OpenSsl(benchmark::State& state) {
  static const char kHex[] = "0123456789abcdef";
  for (auto _ : state) {
    unsigned char joined[kFingerprintSaltLength + kTextLength];
    std::memcpy(joined, kFingerprintSalt, kFingerprintSaltLength);
    std::memcpy(joined + kFingerprintSaltLength, kText, kTextLength);
    unsigned char md5[MD5_DIGEST_LENGTH];
    MD5(joined, sizeof joined, md5);
    unsigned char sha[SHA_DIGEST_LENGTH];
    SHA1(md5, sizeof md5, sha);
    char digits[41];
    for (std::size_t i = 0; i < sizeof sha; ++i) {
      const unsigned int b = sha[i] ^ kFingerprintMask;
      digits[2 * i] = kHex[b >> 4];
      digits[2 * i + 1] = kHex[b & 15];
    }
    digits[40] = '\0';
    benchmark::DoNotOptimize(digits);
  }
}

// Passes everything to the console and keeps each benchmark's time per iteration
// (the median aggregate when there are repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") {
          mMedian[name] = run.GetAdjustedRealTime();
        }
      } else if (mSingle.find(name) == mSingle.end()) {
        mSingle[name] = run.GetAdjustedRealTime();
      }
    }
  }

  double Time(const std::string& name) const {
    auto median = mMedian.find(name);
    if (median != mMedian.end()) {
      return median->second;
    }
    auto single = mSingle.find(name);
    return single == mSingle.end() ? 0.0 : single->second;
  }

 private:
  std::map<std::string, double> mMedian;
  std::map<std::string, double> mSingle;
};

}  // namespace

BENCHMARK(BM_Fingerprint_Ours);
BENCHMARK(BM_FingerprintDigits_Ours);
BENCHMARK(BM_Fingerprint_OpenSsl);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.Time("BM_Fingerprint_Ours");
  const double theirs = reporter.Time("BM_Fingerprint_OpenSsl");
  if (ours > 0 && theirs > 0) {
    std::printf("Fingerprint, 32-byte text: ours / OpenSSL time = %.3f (target <= 0.4)\n",
                ours / theirs);
  }
  return 0;
}
