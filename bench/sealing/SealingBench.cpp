// Encrypt and Decrypt of a 32-byte text and of 1 MiB through IZolvaneTools, each beside the
// equivalent pipeline over OpenSSL in the same run: build the frame, BF_set_key with the same
// 56 joined key bytes, BF_ecb_encrypt block by block, hex (and back for Decrypt: hex decode,
// decipher, strip the blanks, test the markers, copy the text out). Both key a fresh schedule
// on every call, as the library must. OpenSSL's block order is its own (no byte reversal): the
// work is the same, the bytes are not compared here (the tests do that).
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstring>
#include <string>

#include "CZolvaneTools.h"
#include "KeySuffix.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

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

// One keyed object, used through its interface.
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

// ---- the OpenSSL pipeline ----

std::string JoinedKey() { return (kKey + std::string(kKeySuffix, kKeySuffixLength)).substr(0, 56); }

const char kDigits[] = "0123456789abcdef";

std::string OpensslSeal(const std::string& aJoinedKey, const std::string& aText) {
  std::string frame = "blowfish[" + aText + "]blowfish";
  frame.append((8 - frame.size() % 8) % 8, ' ');
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(aJoinedKey.size()),
             reinterpret_cast<const unsigned char*>(aJoinedKey.data()));
  auto* bytes = reinterpret_cast<unsigned char*>(frame.data());
  for (std::size_t i = 0; i < frame.size(); i += 8) {
    BF_ecb_encrypt(bytes + i, bytes + i, &schedule, BF_ENCRYPT);
  }
  std::string hex(2 * frame.size(), '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0xf];
  }
  return hex;
}

int DigitValue(char aDigit) {
  if (aDigit >= '0' && aDigit <= '9') return aDigit - '0';
  if (aDigit >= 'a' && aDigit <= 'f') return aDigit - 'a' + 10;
  if (aDigit >= 'A' && aDigit <= 'F') return aDigit - 'A' + 10;
  return -1;
}

std::string OpensslUnseal(const std::string& aJoinedKey, const char* aHex) {
  const std::size_t length = std::strlen(aHex);
  std::string frame(length / 2, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const int high = DigitValue(aHex[2 * i]);
    const int low = DigitValue(aHex[2 * i + 1]);
    if (high < 0 || low < 0) return std::string();
    frame[i] = static_cast<char>(high * 16 + low);
  }
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(aJoinedKey.size()),
             reinterpret_cast<const unsigned char*>(aJoinedKey.data()));
  auto* bytes = reinterpret_cast<unsigned char*>(frame.data());
  for (std::size_t i = 0; i + 8 <= frame.size(); i += 8) {
    BF_ecb_encrypt(bytes + i, bytes + i, &schedule, BF_DECRYPT);
  }
  std::size_t end = frame.size();
  while (end > 0 && frame[end - 1] == ' ') --end;
  if (end < 18 || frame.compare(0, 9, "blowfish[") != 0 ||
      frame.compare(end - 9, 9, "]blowfish") != 0) {
    return std::string();
  }
  return frame.substr(9, end - 18);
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
  aState.SetBytesProcessed(static_cast<std::int64_t>(aState.iterations()) * aState.range(0));
}

void BM_Encrypt_OpenSSL(benchmark::State& aState) {
  const std::string key = JoinedKey();
  const std::string text = Text(static_cast<std::size_t>(aState.range(0)));
  for (auto _ : aState) {
    std::string sealed = OpensslSeal(key, text);
    benchmark::DoNotOptimize(sealed.data());
  }
  aState.SetBytesProcessed(static_cast<std::int64_t>(aState.iterations()) * aState.range(0));
}

void BM_Decrypt_Ours(benchmark::State& aState) {
  Tools tools;
  HostString text(Text(static_cast<std::size_t>(aState.range(0))));
  char* sealed = nullptr;
  tools.Get()->Encrypt(text.Get(), &sealed);
  HostString opened;
  for (auto _ : aState) {
    tools.Get()->Decrypt(sealed, opened.Get());
    benchmark::ClobberMemory();
  }
  NS_Free(sealed);
  aState.SetBytesProcessed(static_cast<std::int64_t>(aState.iterations()) * aState.range(0));
}

void BM_Decrypt_OpenSSL(benchmark::State& aState) {
  const std::string key = JoinedKey();
  const std::string sealed = OpensslSeal(key, Text(static_cast<std::size_t>(aState.range(0))));
  for (auto _ : aState) {
    std::string opened = OpensslUnseal(key, sealed.c_str());
    benchmark::DoNotOptimize(opened.data());
  }
  aState.SetBytesProcessed(static_cast<std::int64_t>(aState.iterations()) * aState.range(0));
}

}  // namespace

BENCHMARK(BM_Encrypt_Ours)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_Encrypt_OpenSSL)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_Decrypt_Ours)->Arg(kShort)->Arg(kLong);
BENCHMARK(BM_Decrypt_OpenSSL)->Arg(kShort)->Arg(kLong);

BENCHMARK_MAIN();
