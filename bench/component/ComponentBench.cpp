// Fingerprint of a 32-byte text through the interface pointer, the result freed in the
// loop, beside the same arithmetic done by OpenSSL in two forms:
//   BM_Fingerprint_OpenSSL       one-shot MD5() and SHA1() and a plain hex loop, the
//                                digits on the stack;
//   BM_FingerprintAlloc_OpenSSL  the context calls (Init/Update/Final) of each digest and
//                                the hex written into an NS_Alloc block handed out and freed,
//                                which is all a host-facing Fingerprint has to do.
// bench/ratios.py turns the JSON report into ratios.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() and SHA1() and their contexts are what we compare with
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>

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

// Fingerprint through the interface: the text reached through the string container, the
// digits handed out in an NS_Alloc block and freed.
void FingerprintThroughInterface(benchmark::State& state) {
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

void BM_Fingerprint_Ours(benchmark::State& state) { FingerprintThroughInterface(state); }

// The same measurement under the name that pairs it with the allocating OpenSSL twin.
void BM_FingerprintAlloc_Ours(benchmark::State& state) { FingerprintThroughInterface(state); }

// The arithmetic alone, without the interface and the result block: shows how much of
// the time is fixed cost.
void BM_Fingerprint_Ours_Digits(benchmark::State& state) {
  char digits[kFingerprintDigits + 1];
  for (auto _ : state) {
    FingerprintDigits(reinterpret_cast<const unsigned char*>(kText), kTextLength, digits);
    benchmark::DoNotOptimize(digits);
  }
}

void BM_Fingerprint_OpenSSL(benchmark::State& state) {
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

// What a host-facing Fingerprint built on OpenSSL would do: the text read from its string
// container, salt and text through MD5's context calls, the digest through SHA-1's, and the
// masked hex written into an NS_Alloc block that the caller frees.
void BM_FingerprintAlloc_OpenSSL(benchmark::State& state) {
  static const char kHex[] = "0123456789abcdef";
  nsCStringContainer text;
  NS_CStringContainerInit2(text, kText, kTextLength, 0);
  for (auto _ : state) {
    const char* data = nullptr;
    const PRUint32 length = NS_CStringGetData(text, &data, nullptr);
    MD5_CTX md5_context;
    MD5_Init(&md5_context);
    MD5_Update(&md5_context, kFingerprintSalt, kFingerprintSaltLength);
    MD5_Update(&md5_context, data, length);
    unsigned char md5[MD5_DIGEST_LENGTH];
    MD5_Final(md5, &md5_context);
    SHA_CTX sha_context;
    SHA1_Init(&sha_context);
    SHA1_Update(&sha_context, md5, sizeof md5);
    unsigned char sha[SHA_DIGEST_LENGTH];
    SHA1_Final(sha, &sha_context);
    char* digits = static_cast<char*>(NS_Alloc(kFingerprintDigits + 1));
    if (digits != nullptr) {
      for (std::size_t i = 0; i < sizeof sha; ++i) {
        const unsigned int b = sha[i] ^ kFingerprintMask;
        digits[2 * i] = kHex[b >> 4];
        digits[2 * i + 1] = kHex[b & 15];
      }
      digits[kFingerprintDigits] = '\0';
    }
    benchmark::DoNotOptimize(digits);
    NS_Free(digits);
  }
  NS_CStringContainerFinish(text);
}

}  // namespace

BENCHMARK(BM_Fingerprint_Ours);
BENCHMARK(BM_Fingerprint_Ours_Digits);
BENCHMARK(BM_Fingerprint_OpenSSL);
BENCHMARK(BM_FingerprintAlloc_Ours);
BENCHMARK(BM_FingerprintAlloc_OpenSSL);

BENCHMARK_MAIN();
