// MD5 and SHA-1 over 1 MiB, ours beside OpenSSL's one-shot MD5() and SHA1()
// in the same run; SHA-1 also with the portable compression forced, and over
// the 16 bytes that Fingerprint hashes (where the choice of compression must
// cost nothing). bench/ratios.py turns the JSON report into ratios.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() and SHA1() are what we compare with
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "digest/Sha1Testing.h"

namespace {

constexpr std::size_t kMessageSize = 1u << 20;

const std::vector<unsigned char>& Message() {
  static const std::vector<unsigned char> message = [] {
    std::vector<unsigned char> m(kMessageSize);
    std::uint32_t x = 0x12345678u;
    for (unsigned char& b : m) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<unsigned char>(x >> 24);
    }
    return m;
  }();
  return message;
}

void BM_Md5_Ours(benchmark::State& state) {
  const auto& m = Message();
  unsigned char digest[16];
  for (auto _ : state) {
    Md5State st;
    Md5Begin(&st);
    Md5Add(&st, m.data(), static_cast<int>(m.size()));
    Md5End(&st, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m.size()));
}

void BM_Md5_OpenSSL(benchmark::State& state) {
  const auto& m = Message();
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5(m.data(), m.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m.size()));
}

void BM_Sha1_Ours(benchmark::State& state) {
  const auto& m = Message();
  unsigned int words[5];
  for (auto _ : state) {
    class SHA1 sha;  // the class; OpenSSL's SHA1() function shares the name
    sha.AddBytes(m.data(), static_cast<unsigned int>(m.size()));
    benchmark::DoNotOptimize(sha.TakeDigest(words));
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m.size()));
}

void BM_Sha1_Ours_Portable(benchmark::State& state) {
  zdigest::Sha1UseHardware(false);
  BM_Sha1_Ours(state);
  zdigest::Sha1UseHardware(true);
}

// Fingerprint's use: one object, 16 bytes, one padded block.
void BM_Sha1Short_Ours(benchmark::State& state) {
  const unsigned char* m = Message().data();
  unsigned int words[5];
  for (auto _ : state) {
    class SHA1 sha;
    sha.Restart();
    sha.AddBytes(m, 16);
    benchmark::DoNotOptimize(sha.TakeDigest(words));
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 16);
}

void BM_Sha1Short_Ours_Portable(benchmark::State& state) {
  zdigest::Sha1UseHardware(false);
  BM_Sha1Short_Ours(state);
  zdigest::Sha1UseHardware(true);
}

// OpenSSL 3's one-shot SHA1() sets up a digest context per call, so at this
// size it measures that set-up more than the compression.
void BM_Sha1Short_OpenSSL(benchmark::State& state) {
  const unsigned char* m = Message().data();
  unsigned char digest[SHA_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA1(m, 16, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 16);
}

void BM_Sha1_OpenSSL(benchmark::State& state) {
  const auto& m = Message();
  unsigned char digest[SHA_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA1(m.data(), m.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m.size()));
}

}  // namespace

BENCHMARK(BM_Md5_Ours);
BENCHMARK(BM_Md5_OpenSSL);
BENCHMARK(BM_Sha1_Ours);
BENCHMARK(BM_Sha1_OpenSSL);
BENCHMARK(BM_Sha1_Ours_Portable);
BENCHMARK(BM_Sha1Short_Ours);
BENCHMARK(BM_Sha1Short_Ours_Portable);
BENCHMARK(BM_Sha1Short_OpenSSL);

BENCHMARK_MAIN();
