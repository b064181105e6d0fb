// Encrypt and Decrypt through IZolvaneTools, each beside the same pipeline over OpenSSL's
// Blowfish in the same run. Both sides read the text through NS_CStringGetData and hand the
// result out through the host library (an NS_Alloc block for Encrypt, NS_CStringSetData for
// Decrypt), and both run the sealing layer's own passes (sealing/SealPipeline.h: frame, hex,
// digit checks, frame checks, one work buffer), so only the cipher's use differs: our kept
// SealingKey with its four-block ECB, or OpenSSL's BF_KEY with BF_ecb_encrypt block by block.
// OpenSSL's block order is its own (no byte reversal): the work is the same, the bytes are not
// compared here (the tests do that).
//
//   BM_Encrypt_*/n         Encrypt of n bytes, the key loaded before (OpenSSL: schedule kept)
//   BM_Decrypt_*/n         Decrypt of the sealed n bytes, the key loaded before
//   BM_RekeyEncrypt_*/32   SetKey and Encrypt of 32 bytes every round (OpenSSL: BF_set_key of
//                          the same 56 joined key bytes every round, then the pipeline)
//
// Ratios: bench/ratios.py, from the medians of the fixed repetitions that scripts/bench.sh asks
// for, interleaved at random so that both sides share the machine's moods.
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CZolvaneTools.h"
#include "KeySuffix.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"
#include "sealing/ByteBuffer.h"
#include "sealing/SealPipeline.h"
#include "sealing/SealedText.h"

namespace {

const std::string kKey = "bench key";
constexpr std::size_t kShort = 32;
constexpr std::size_t kLong = 1 << 20;

std::string Text(std::size_t aLength) { return std::string(aLength, 'p'); }

class HostString {
 public:
  explicit HostString(const std::string& aBytes = std::string()) {
    NS_CStringContainerInit2(mContainer, aBytes.data(), static_cast<PRUint32>(aBytes.size()));
  }
  ~HostString() { NS_CStringContainerFinish(mContainer); }
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  nsACString& Get() { return mContainer; }

 private:
  nsCStringContainer mContainer;
};

// One object with kKey loaded, used through its interface.
class Tools {
 public:
  Tools() : mTools(new CZolvaneTools()) {
    mTools->AddRef();
    HostString key(kKey);
    PRBool loaded = 0;
    mTools->SetKey(key.Get(), &loaded);
  }
  ~Tools() { mTools->Release(); }
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;
  IZolvaneTools* Get() const { return mTools; }

 private:
  IZolvaneTools* mTools;
};

// ---- the OpenSSL side: the same passes, OpenSSL's cipher ----

// The bytes that key the cipher: the key text joined to the suffix, at most 56, on the stack.
void KeyOpenssl(BF_KEY& aSchedule, std::string_view aKeyText) {
  unsigned char joined[56];
  const std::size_t keyPart = std::min(aKeyText.size(), sizeof joined);
  std::memcpy(joined, aKeyText.data(), keyPart);
  const std::string_view suffix = KeySuffixOf(LinkedKeySuffixSlot());
  const std::size_t suffixPart = std::min(suffix.size(), sizeof joined - keyPart);
  std::memcpy(joined + keyPart, suffix.data(), suffixPart);
  BF_set_key(&aSchedule, static_cast<int>(keyPart + suffixPart), joined);
}

void OpensslCipher(const BF_KEY& aSchedule, unsigned char* aBytes, std::size_t aCount,
                   int aDirection) {
  for (std::size_t i = 0; i < aCount; i += 8) {
    BF_ecb_encrypt(aBytes + i, aBytes + i, &aSchedule, aDirection);
  }
}

// Encrypt's work: read the text, the result block, the sealing pass.
char* OpensslEncrypt(const BF_KEY& aSchedule, const nsACString& aText) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aText, &data);
  const std::size_t sealedLength = zsealing::SealedLength(length);
  char* sealed = static_cast<char*>(NS_Alloc(sealedLength + 1));
  if (sealed != nullptr) {
    zsealing::SealThrough(std::string_view(data, length), sealed,
                          [&aSchedule](unsigned char* aBytes, std::size_t aCount) {
                            OpensslCipher(aSchedule, aBytes, aCount, BF_ENCRYPT);
                          });
    sealed[sealedLength] = '\0';
  }
  return sealed;
}

// Decrypt's work: the opening pass in one work buffer, the text handed to the host once.
nsresult OpensslDecrypt(const BF_KEY& aSchedule, const char* aHex, nsACString& aResult) {
  ByteBuffer work;
  const std::string_view text =
      zsealing::UnsealThrough(std::string_view(aHex, std::strlen(aHex)), work,
                              [&aSchedule](unsigned char* aBytes, std::size_t aCount) {
                                OpensslCipher(aSchedule, aBytes, aCount, BF_DECRYPT);
                              });
  return NS_CStringSetData(aResult, text.data(), static_cast<PRUint32>(text.size()));
}

void SetBytes(benchmark::State& aState) {
  aState.SetBytesProcessed(static_cast<std::int64_t>(aState.iterations()) * aState.range(0));
}

// ---- benchmarks ----

void BM_Encrypt_Ours(benchmark::State& aState) {
  Tools tools;
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  for (auto _ : aState) {
    char* sealed = nullptr;
    tools.Get()->Encrypt(text.Get(), &sealed);
    benchmark::DoNotOptimize(sealed);
    NS_Free(sealed);
  }
  SetBytes(aState);
}

void BM_Encrypt_OpenSSL(benchmark::State& aState) {
  BF_KEY schedule;
  KeyOpenssl(schedule, kKey);
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  for (auto _ : aState) {
    char* sealed = OpensslEncrypt(schedule, text.Get());
    benchmark::DoNotOptimize(sealed);
    NS_Free(sealed);
  }
  SetBytes(aState);
}

void BM_Decrypt_Ours(benchmark::State& aState) {
  Tools tools;
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  char* sealed = nullptr;
  tools.Get()->Encrypt(text.Get(), &sealed);
  HostString opened;
  for (auto _ : aState) {
    benchmark::DoNotOptimize(tools.Get()->Decrypt(sealed, opened.Get()));
    benchmark::ClobberMemory();
  }
  NS_Free(sealed);
  SetBytes(aState);
}

void BM_Decrypt_OpenSSL(benchmark::State& aState) {
  BF_KEY schedule;
  KeyOpenssl(schedule, kKey);
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  char* sealed = OpensslEncrypt(schedule, text.Get());
  HostString opened;
  for (auto _ : aState) {
    benchmark::DoNotOptimize(OpensslDecrypt(schedule, sealed, opened.Get()));
    benchmark::ClobberMemory();
  }
  NS_Free(sealed);
  SetBytes(aState);
}

void BM_RekeyEncrypt_Ours(benchmark::State& aState) {
  Tools tools;
  HostString key(kKey);
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  for (auto _ : aState) {
    PRBool loaded = 0;
    tools.Get()->SetKey(key.Get(), &loaded);
    char* sealed = nullptr;
    tools.Get()->Encrypt(text.Get(), &sealed);
    benchmark::DoNotOptimize(sealed);
    NS_Free(sealed);
  }
  SetBytes(aState);
}

void BM_RekeyEncrypt_OpenSSL(benchmark::State& aState) {
  HostString key(kKey);
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  BF_KEY schedule;
  for (auto _ : aState) {
    const char* keyData = nullptr;
    const PRUint32 keyLength = NS_CStringGetData(key.Get(), &keyData);
    KeyOpenssl(schedule, std::string_view(keyData, keyLength));
    char* sealed = OpensslEncrypt(schedule, text.Get());
    benchmark::DoNotOptimize(sealed);
    NS_Free(sealed);
  }
  SetBytes(aState);
}

}  // namespace

BENCHMARK(BM_Encrypt_Ours)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_Encrypt_OpenSSL)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_Decrypt_Ours)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_Decrypt_OpenSSL)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_RekeyEncrypt_Ours)->Arg(kShort);
BENCHMARK(BM_RekeyEncrypt_OpenSSL)->Arg(kShort);

BENCHMARK_MAIN();
