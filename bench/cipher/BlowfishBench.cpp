// Blowfish beside OpenSSL's BF_* in the same run: keying, and ECB over 64 KiB in both directions.
// OpenSSL's ECB API works one block per call, so its side loops BF_ecb_encrypt over the buffer.

#include "cipher/Blowfish.h"

#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A 24-byte key, about what a loaded key text and the key suffix make together. The schedule's
// cost does not depend on the key's length.
constexpr char kKey[] = "bench key text+suffix!!";
constexpr std::size_t kBufferBytes = 64 * 1024;

std::vector<std::uint8_t> Buffer() {
  std::vector<std::uint8_t> buf(kBufferBytes);
  for (std::size_t i = 0; i < buf.size(); ++i) {
    buf[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  return buf;
}

void BM_Key_Ours(benchmark::State& aState) {
  Blowfish cipher;
  for (auto _ : aState) {
    cipher.SetCipherKey(kKey);
    benchmark::DoNotOptimize(cipher);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Key_Ours);

void BM_Key_Ours_ConstructKeyDestroy(benchmark::State& aState) {
  for (auto _ : aState) {
    Blowfish cipher;
    cipher.SetCipherKey(kKey);
    benchmark::DoNotOptimize(cipher);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Key_Ours_ConstructKeyDestroy);

void BM_Key_OpenSSL(benchmark::State& aState) {
  BF_KEY key;
  for (auto _ : aState) {
    BF_set_key(&key, static_cast<int>(sizeof(kKey) - 1),
               reinterpret_cast<const unsigned char*>(kKey));
    benchmark::DoNotOptimize(key);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Key_OpenSSL);

// 64 KiB in place through one of our buffer operations, keyed once outside the loop.
void OursEcb(benchmark::State& aState,
             void (Blowfish::*aOperation)(std::uint8_t*, std::uint32_t) const) {
  Blowfish cipher;
  cipher.SetCipherKey(kKey);
  std::vector<std::uint8_t> buf = Buffer();
  for (auto _ : aState) {
    (cipher.*aOperation)(buf.data(), static_cast<std::uint32_t>(buf.size()));
    benchmark::ClobberMemory();
  }
  aState.SetBytesProcessed(aState.iterations() * static_cast<std::int64_t>(buf.size()));
}

// The same 64 KiB through BF_ecb_encrypt in aMode (BF_ENCRYPT or BF_DECRYPT), block by block.
void OpenSslEcb(benchmark::State& aState, int aMode) {
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(sizeof(kKey) - 1),
             reinterpret_cast<const unsigned char*>(kKey));
  std::vector<std::uint8_t> buf = Buffer();
  for (auto _ : aState) {
    for (std::size_t off = 0; off < buf.size(); off += 8) {
      BF_ecb_encrypt(buf.data() + off, buf.data() + off, &key, aMode);
    }
    benchmark::ClobberMemory();
  }
  aState.SetBytesProcessed(aState.iterations() * static_cast<std::int64_t>(buf.size()));
}

void BM_EcbEncipher_Ours(benchmark::State& aState) { OursEcb(aState, &Blowfish::EncipherBuffer); }
BENCHMARK(BM_EcbEncipher_Ours);

void BM_EcbEncipher_OpenSSL(benchmark::State& aState) { OpenSslEcb(aState, BF_ENCRYPT); }
BENCHMARK(BM_EcbEncipher_OpenSSL);

void BM_EcbDecipher_Ours(benchmark::State& aState) { OursEcb(aState, &Blowfish::DecipherBuffer); }
BENCHMARK(BM_EcbDecipher_Ours);

void BM_EcbDecipher_OpenSSL(benchmark::State& aState) { OpenSslEcb(aState, BF_DECRYPT); }
BENCHMARK(BM_EcbDecipher_OpenSSL);

#if defined(__x86_64__)
// The core's own measure, for the ECB bound (bench/ratios.py): the time of one cycle, from a
// chain of dependent register adds (one cycle each on every x86-64 core), and how many
// integer operations the core completes per cycle, from twelve independent chains of adds
// (more chains than any such core has ALUs). Counters: ns_per_cycle, alu_per_cycle.
void BM_CoreCalibration(benchmark::State& aState) {
  constexpr int kRuns = 4096;
  double chainSeconds = 0;
  double wideSeconds = 0;
  for (auto _ : aState) {
    std::uint64_t x = 1;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
      __asm__ __volatile__(
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\t"
          "add %0, %0\n\tadd %0, %0\n\tadd %0, %0\n\tadd %0, %0"
          : "+r"(x));
    }
    auto middle = std::chrono::steady_clock::now();
    std::uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, j = 9, k = 10, l = 11,
                  m = 12;
    for (int i = 0; i < kRuns; ++i) {
      __asm__ __volatile__(
          "add %0, %0\n\tadd %1, %1\n\tadd %2, %2\n\tadd %3, %3\n\t"
          "add %4, %4\n\tadd %5, %5\n\tadd %6, %6\n\tadd %7, %7\n\t"
          "add %8, %8\n\tadd %9, %9\n\tadd %10, %10\n\tadd %11, %11"
          : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h), "+r"(j),
            "+r"(k), "+r"(l), "+r"(m));
    }
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(x + a + b + c + d + e + f + g + h + j + k + l + m);
    chainSeconds += std::chrono::duration<double>(middle - start).count();
    wideSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double adds = 12.0 * kRuns * static_cast<double>(aState.iterations());
  const double nsPerCycle = chainSeconds * 1e9 / adds;
  aState.counters["ns_per_cycle"] = nsPerCycle;
  aState.counters["alu_per_cycle"] = adds / (wideSeconds * 1e9 / nsPerCycle);
}
BENCHMARK(BM_CoreCalibration);
#endif

}  // namespace

BENCHMARK_MAIN();
