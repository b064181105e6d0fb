// Encrypt and Decrypt through IZolvaneTools, each beside the same work built on OpenSSL's
// Blowfish in the same run. Both sides read the text through NS_CStringGetData and hand the
// result out through the host library (an NS_Alloc block for Encrypt, NS_CStringSetData for
// Decrypt). The OpenSSL side keeps its framing and its hex to itself: a plain frame written
// chunk by chunk on the stack, BF_ecb_encrypt block by block, a 16-digit table for the hex out
// and a 256-entry table for the hex in, one work buffer cleansed with OPENSSL_cleanse, nothing
// of the sealing layer. So a faster hex or frame of ours moves only our side. OpenSSL's block
// order is its own (no byte reversal): the work is the same, the bytes are not compared here
// (the tests do that).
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
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

// ---- the OpenSSL side: its own frame, hex and work buffer around OpenSSL's cipher ----

constexpr char kOpen[] = "blowfish[";
constexpr char kClose[] = "]blowfish";
constexpr std::size_t kMarker = 9;
constexpr std::size_t kChunk = 2048;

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

// Byte aAt of the frame "blowfish[" text "]blowfish" and the blank fill.
unsigned char FrameByte(std::string_view aText, std::size_t aAt) {
  if (aAt < kMarker) {
    return static_cast<unsigned char>(kOpen[aAt]);
  }
  if (aAt < kMarker + aText.size()) {
    return static_cast<unsigned char>(aText[aAt - kMarker]);
  }
  if (aAt < 2 * kMarker + aText.size()) {
    return static_cast<unsigned char>(kClose[aAt - kMarker - aText.size()]);
  }
  return ' ';
}

// Bytes [aOffset, aOffset + aLength) of the frame: the text's part copied, the rest by byte.
void Frame(std::string_view aText, std::size_t aOffset, std::size_t aLength, unsigned char* aOut) {
  std::size_t i = 0;
  for (; i < aLength && aOffset + i < kMarker; ++i) {
    aOut[i] = FrameByte(aText, aOffset + i);
  }
  if (aOffset + i < kMarker + aText.size()) {
    const std::size_t n = std::min(aLength - i, kMarker + aText.size() - (aOffset + i));
    std::memcpy(aOut + i, aText.data() + (aOffset + i - kMarker), n);
    i += n;
  }
  for (; i < aLength; ++i) {
    aOut[i] = FrameByte(aText, aOffset + i);
  }
}

constexpr std::array<signed char, 256> MakeHexValues() {
  std::array<signed char, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[static_cast<std::size_t>(c)] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                       : -1;
  }
  return values;
}
constexpr std::array<signed char, 256> kHexValues = MakeHexValues();

// Encrypt's work: read the text, the result block, frame, cipher and hex a chunk at a time.
char* OpensslEncrypt(const BF_KEY& aSchedule, const nsACString& aText) {
  static const char kHex[] = "0123456789abcdef";
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aText, &data);
  const std::string_view text(data, length);
  const std::size_t frameLength = (2 * kMarker + text.size() + 7) / 8 * 8;
  char* sealed = static_cast<char*>(NS_Alloc(2 * frameLength + 1));
  if (sealed == nullptr) {
    return nullptr;
  }
  unsigned char chunk[kChunk];
  for (std::size_t offset = 0; offset < frameLength; offset += kChunk) {
    const std::size_t n = std::min(kChunk, frameLength - offset);
    Frame(text, offset, n, chunk);
    OpensslCipher(aSchedule, chunk, n, BF_ENCRYPT);
    char* out = sealed + 2 * offset;
    for (std::size_t i = 0; i < n; ++i) {
      out[2 * i] = kHex[chunk[i] >> 4];
      out[2 * i + 1] = kHex[chunk[i] & 15];
    }
  }
  OPENSSL_cleanse(chunk, sizeof chunk);
  sealed[2 * frameLength] = '\0';
  return sealed;
}

// Decrypt's work: decode and decipher into one work buffer, check the frame, hand the text to
// the host once, cleanse the buffer. A text that does not open gives the empty text.
nsresult OpensslDecrypt(const BF_KEY& aSchedule, const char* aHex, nsACString& aResult) {
  const std::size_t digits = std::strlen(aHex);
  const std::size_t bytes = digits / 2;
  if (digits == 0 || digits % 16 != 0) {
    return NS_CStringSetData(aResult, "", 0);
  }
  auto* work = static_cast<unsigned char*>(std::malloc(bytes));
  if (work == nullptr) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  bool good = true;
  for (std::size_t offset = 0; good && offset < bytes; offset += kChunk) {
    const std::size_t n = std::min(kChunk, bytes - offset);
    for (std::size_t i = 0; i < n; ++i) {
      const auto* pair = reinterpret_cast<const unsigned char*>(aHex) + 2 * (offset + i);
      const int high = kHexValues[pair[0]];
      const int low = kHexValues[pair[1]];
      if (high < 0 || low < 0) {
        good = false;
        break;
      }
      work[offset + i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (good) {
      OpensslCipher(aSchedule, work + offset, n, BF_DECRYPT);
    }
  }
  std::size_t end = good ? bytes : 0;
  while (end > 0 && work[end - 1] == ' ') {
    --end;
  }
  nsresult rv;
  if (end >= 2 * kMarker && std::memcmp(work, kOpen, kMarker) == 0 &&
      std::memcmp(work + end - kMarker, kClose, kMarker) == 0) {
    rv = NS_CStringSetData(aResult, reinterpret_cast<const char*>(work + kMarker),
                           static_cast<PRUint32>(end - 2 * kMarker));
  } else {
    rv = NS_CStringSetData(aResult, "", 0);
  }
  OPENSSL_cleanse(work, bytes);
  std::free(work);
  return rv;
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
