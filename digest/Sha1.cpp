// SHA-1 as FIPS 180-1 defines it; the contract is in Sha1.h.
#include "digest/Sha1.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Sha1Hardware.h"
#include "bytes/ByteOrder.h"
#ifdef ZOLVANE_DIGEST_TESTING
#include "digest/Sha1Testing.h"
#endif

SHA1::SHA1() { Restart(); }

SHA1::~SHA1() = default;

void SHA1::Restart() {
  std::memcpy(mChain, kSha1InitialChain, sizeof mChain);
  mBitsLow = 0;
  mBitsHigh = 0;
  mBlockUsed = 0;
  mFinished = false;
  mFailed = false;
}

unsigned int SHA1::RotateLeft(int bits, unsigned int word) {
  return zbytes::Rotl32(word, static_cast<unsigned>(bits));
}

void SHA1::AddBytes(const unsigned char* data, unsigned int count) {
  if (count == 0) {
    return;
  }
  if (mFinished || mFailed) {
    mFailed = true;
    return;
  }

  // The per-byte rule below (count 8 bits, carry into the high word, fail
  // when both wrap) amounts to one 64-bit addition as long as the count is a
  // whole number of bytes and this call cannot reach 2^64 bits. Then the
  // count is updated once and the bytes are taken in runs (whole blocks
  // hashed where they lie); the object ends exactly as the byte loop would
  // leave it, leftover bytes of mBlock included.
  const std::uint64_t bits = (static_cast<std::uint64_t>(mBitsHigh) << 32) | mBitsLow;
  const std::uint64_t addend = static_cast<std::uint64_t>(count) << 3;
  if ((mBitsLow & 7u) == 0 && addend <= ~bits) {
    const std::uint64_t total = bits + addend;
    mBitsLow = static_cast<std::uint32_t>(total);
    mBitsHigh = static_cast<std::uint32_t>(total >> 32);
    if (mBlockUsed > 0) {
      const unsigned int room = 64u - static_cast<unsigned int>(mBlockUsed);
      const unsigned int take = count < room ? count : room;
      std::memcpy(mBlock + mBlockUsed, data, take);
      mBlockUsed += static_cast<std::int32_t>(take);
      data += take;
      count -= take;
      if (mBlockUsed < 64) {
        return;
      }
      HashBlock();
    }
    // Whole blocks are hashed where they lie; the last of them is then
    // copied into mBlock, which is what it would hold after passing through.
    if (count >= 64u) {
      do {
        CompressBlock(mChain, data);
        data += 64;
        count -= 64u;
      } while (count >= 64u);
      std::memcpy(mBlock, data - 64, 64);
    }
    if (count > 0) {
      std::memcpy(mBlock, data, count);
      mBlockUsed = static_cast<std::int32_t>(count);
    }
    return;
  }

  // Near the end of the length range: one byte at a time, so the byte that
  // carries the count past 2^64 - 1 bits is the last one taken.
  while (count > 0 && !mFailed) {
    mBlock[mBlockUsed] = *data;
    ++mBlockUsed;
    ++data;
    --count;
    mBitsLow += 8;
    if (mBitsLow == 0) {
      ++mBitsHigh;
      if (mBitsHigh == 0) {
        mFailed = true;
      }
    }
    if (mBlockUsed == 64) {
      HashBlock();
    }
  }
}

void SHA1::AddBytes(const char* data, unsigned int count) {
  AddBytes(reinterpret_cast<const unsigned char*>(data), count);
}

void SHA1::AddByte(unsigned char byte) { AddBytes(&byte, 1); }

void SHA1::AddByte(char byte) {
  const unsigned char u = static_cast<unsigned char>(byte);
  AddBytes(&u, 1);
}

SHA1& SHA1::Append(const char* text) {
  for (; *text != '\0'; ++text) {
    AddByte(*text);
  }
  return *this;
}

SHA1& SHA1::Append(const unsigned char* text) {
  for (; *text != 0; ++text) {
    AddByte(*text);
  }
  return *this;
}

SHA1& SHA1::Append(char byte) {
  AddByte(byte);
  return *this;
}

SHA1& SHA1::Append(unsigned char byte) {
  AddByte(byte);
  return *this;
}

namespace {

// FIPS 180-1 section 5: the step functions, in equivalent forms with fewer
// operations:
//   (b & c) | (~b & d)            ==  d ^ (b & (c ^ d))    steps 0-19
//   b ^ c ^ d                                               steps 20-39, 60-79
//   (b & c) | (b & d) | (c & d)   ==  (b & c) + (d & (b ^ c))   steps 40-59
// (the two terms of the last form share no bit, so + is |, and folds into
// the step's sum)
inline std::uint32_t Choose(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return d ^ (b & (c ^ d));
}

inline std::uint32_t Parity(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }

inline std::uint32_t Majority(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return (b & c) + (d & (b ^ c));
}

// FIPS 180-1 section 5: the additive constants Kt of the four rounds.
constexpr std::uint32_t kK0 = 0x5A827999;  // steps 0-19
constexpr std::uint32_t kK1 = 0x6ED9EBA1;  // steps 20-39
constexpr std::uint32_t kK2 = 0x8F1BBCDC;  // steps 40-59
constexpr std::uint32_t kK3 = 0xCA62C1D6;  // steps 60-79

}  // namespace

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Which compression CompressBlock runs. Decided from cpuid on the first block
// any SHA1 object hashes and fixed from then on (only the tests switch it,
// through Sha1UseHardware). Constant-initialised, so it is valid before any
// static constructor runs. Relaxed order is enough: both compressions give
// the same chain, so a thread that briefly sees an older choice still
// computes the right digest.
enum class Sha1Engine : unsigned char { kUndecided, kPortable, kShaExtensions };

std::atomic<Sha1Engine> gSha1Engine{Sha1Engine::kUndecided};

Sha1Engine DecideSha1Engine() {
  const Sha1Engine engine =
      zdigest::Sha1CpuHasShaExtensions() ? Sha1Engine::kShaExtensions : Sha1Engine::kPortable;
  gSha1Engine.store(engine, std::memory_order_relaxed);
  return engine;
}

// The compression in use, decided on the first call.
Sha1Engine CurrentSha1Engine() {
  const Sha1Engine engine = gSha1Engine.load(std::memory_order_relaxed);
  if (__builtin_expect(engine == Sha1Engine::kUndecided, 0)) {
    return DecideSha1Engine();
  }
  return engine;
}

}  // namespace

#ifdef ZOLVANE_DIGEST_TESTING
bool zdigest::Sha1UseHardware(bool wanted) {
  const bool use = wanted && Sha1CpuHasShaExtensions();
  gSha1Engine.store(use ? Sha1Engine::kShaExtensions : Sha1Engine::kPortable,
                    std::memory_order_relaxed);
  return use;
}
#endif

void SHA1::CompressBlock(std::uint32_t chain[5], const unsigned char* block) {
  if (CurrentSha1Engine() == Sha1Engine::kShaExtensions) {
    zdigest::Sha1CompressShaExt(chain, block);
  } else {
    CompressPortable(chain, block);
  }
}

void SHA1::DigestOfSixteen(const std::uint32_t words[4], std::uint32_t digest[5]) {
  if (CurrentSha1Engine() == Sha1Engine::kShaExtensions) {
    zdigest::Sha1SixteenShaExt(words, digest);
  } else {
    DigestOfSixteenPortable(words, digest);
  }
}

#else  // no hardware compression outside x86

#ifdef ZOLVANE_DIGEST_TESTING
bool zdigest::Sha1UseHardware(bool /*wanted*/) { return false; }
#endif

void SHA1::CompressBlock(std::uint32_t chain[5], const unsigned char* block) {
  CompressPortable(chain, block);
}

void SHA1::DigestOfSixteen(const std::uint32_t words[4], std::uint32_t digest[5]) {
  DigestOfSixteenPortable(words, digest);
}

#endif

void SHA1::DigestOfSixteenPortable(const std::uint32_t words[4], std::uint32_t digest[5]) {
  // The message, then 0x80, zeros and the big-endian bit count 128 (FIPS 180-1 section 4).
  unsigned char block[64] = {};
  for (int i = 0; i < 4; ++i) {
    zbytes::StoreBe32(block + 4 * i, words[i]);
  }
  block[16] = 0x80;
  block[63] = 16 * 8;
  std::memcpy(digest, kSha1InitialChain, sizeof kSha1InitialChain);
  CompressPortable(digest, block);
}

void SHA1::HashBlock() {
  CompressBlock(mChain, mBlock);
  mBlockUsed = 0;
}

void SHA1::CompressPortable(std::uint32_t chain[5], const unsigned char* block) {
  // The 80-word schedule: W0..W15 are the block's big-endian words, and
  // Wt = (Wt-3 ^ Wt-8 ^ Wt-14 ^ Wt-16) <<< 1. W16..W19 are filled in first;
  // every later word is computed as its step needs it, so the schedule
  // overlaps the steps instead of running as a pass of its own.
  std::uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = zbytes::LoadBe32(block + 4 * t);
  }
  const auto expand = [](std::uint32_t* sched, int t) {
    sched[t] = RotateLeft(1, sched[t - 3] ^ sched[t - 8] ^ sched[t - 14] ^ sched[t - 16]);
    return sched[t];
  };
  for (int t = 16; t < 20; ++t) {
    expand(w, t);
  }

  std::uint32_t a = chain[0];
  std::uint32_t b = chain[1];
  std::uint32_t c = chain[2];
  std::uint32_t d = chain[3];
  std::uint32_t e = chain[4];

  // One step computes T = (A <<< 5) + f(B, C, D) + E + Wt + Kt and then
  // moves E <- D, D <- C, C <- B <<< 30, B <- A, A <- T. Here T goes into
  // E's variable and B is rotated where it lies; the roles A..E then move
  // one variable along, which the five calls of each pass spell out, so
  // after five steps every role is back in its own variable.
  const auto step = [](std::uint32_t va, std::uint32_t& vb, std::uint32_t& ve, std::uint32_t f,
                       std::uint32_t wt, std::uint32_t k) {
    ve += RotateLeft(5, va) + f + wt + k;
    vb = RotateLeft(30, vb);
  };

#pragma GCC unroll 4
  for (int t = 0; t < 20; t += 5) {
    step(a, b, e, Choose(b, c, d), w[t], kK0);
    step(e, a, d, Choose(a, b, c), w[t + 1], kK0);
    step(d, e, c, Choose(e, a, b), w[t + 2], kK0);
    step(c, d, b, Choose(d, e, a), w[t + 3], kK0);
    step(b, c, a, Choose(c, d, e), w[t + 4], kK0);
  }
#pragma GCC unroll 4
  for (int t = 20; t < 40; t += 5) {
    step(a, b, e, Parity(b, c, d), expand(w, t), kK1);
    step(e, a, d, Parity(a, b, c), expand(w, t + 1), kK1);
    step(d, e, c, Parity(e, a, b), expand(w, t + 2), kK1);
    step(c, d, b, Parity(d, e, a), expand(w, t + 3), kK1);
    step(b, c, a, Parity(c, d, e), expand(w, t + 4), kK1);
  }
#pragma GCC unroll 4
  for (int t = 40; t < 60; t += 5) {
    step(a, b, e, Majority(b, c, d), expand(w, t), kK2);
    step(e, a, d, Majority(a, b, c), expand(w, t + 1), kK2);
    step(d, e, c, Majority(e, a, b), expand(w, t + 2), kK2);
    step(c, d, b, Majority(d, e, a), expand(w, t + 3), kK2);
    step(b, c, a, Majority(c, d, e), expand(w, t + 4), kK2);
  }
#pragma GCC unroll 4
  for (int t = 60; t < 80; t += 5) {
    step(a, b, e, Parity(b, c, d), expand(w, t), kK3);
    step(e, a, d, Parity(a, b, c), expand(w, t + 1), kK3);
    step(d, e, c, Parity(e, a, b), expand(w, t + 2), kK3);
    step(c, d, b, Parity(d, e, a), expand(w, t + 3), kK3);
    step(b, c, a, Parity(c, d, e), expand(w, t + 4), kK3);
  }

  chain[0] += a;
  chain[1] += b;
  chain[2] += c;
  chain[3] += d;
  chain[4] += e;
}

void SHA1::PadFinal() {
  if (mBlockUsed > 55) {
    mBlock[mBlockUsed++] = 0x80;
    while (mBlockUsed < 64) {
      mBlock[mBlockUsed++] = 0;
    }
    HashBlock();
    while (mBlockUsed < 56) {
      mBlock[mBlockUsed++] = 0;
    }
  } else {
    mBlock[mBlockUsed++] = 0x80;
    while (mBlockUsed < 56) {
      mBlock[mBlockUsed++] = 0;
    }
  }
  zbytes::StoreBe32(mBlock + 56, mBitsHigh);
  zbytes::StoreBe32(mBlock + 60, mBitsLow);
  HashBlock();
}

bool SHA1::TakeDigest(unsigned int out[5]) {
  if (mFailed) {
    return false;
  }
  if (!mFinished) {
    PadFinal();
    mFinished = true;
  }
  for (int i = 0; i < 5; ++i) {
    out[i] = mChain[i];
  }
  return true;
}
