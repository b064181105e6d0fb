// MD5 as RFC 1321 defines it; the contract is in Md5.h.
#include "digest/Md5.h"

#include <cstdint>
#include <cstring>

#include "bytes/ByteOrder.h"

namespace {

// The host's byte order is read from the first byte of this constant: 1 on a
// little-endian host, 0 on a big-endian one. The compiler usually folds the
// test away; the result is the same either way.
const std::uint32_t kByteOrderProbe = 1;

bool HostIsLittleEndian() {
  return reinterpret_cast<const unsigned char*>(&kByteOrderProbe)[0] == 1;
}

// RFC 1321 section 3.5: the padding is one 1 bit and then 0 bits. Md5End
// takes between 1 and 64 bytes of it from here.
const unsigned char kMd5Padding[64] = {
    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s).
//
// The auxiliary functions are written in equivalent forms that keep the
// newest value, b, as late as possible in the dependency chain:
//   F(b, c, d) = (b & c) | (~b & d)   ==  d ^ (b & (c ^ d))
//   G(b, c, d) = (b & d) | (c & ~d)   ==  (c & ~d) + (b & d)   (disjoint bits)
//   H(b, c, d) = b ^ c ^ d
//   I(b, c, d) = c ^ (b | ~d)
// and x + t is added first, since neither depends on the previous step.
template <unsigned S>
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  a += d ^ (b & (c ^ d));
  a = zbytes::Rotl32(a, S) + b;
}

template <unsigned S>
inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  a += c & ~d;
  a += b & d;
  a = zbytes::Rotl32(a, S) + b;
}

template <unsigned S>
inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  a += b ^ (c ^ d);
  a = zbytes::Rotl32(a, S) + b;
}

template <unsigned S>
inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  a += c ^ (b | ~d);
  a = zbytes::Rotl32(a, S) + b;
}

// The sixteen message words of a block that is read where it lies, little
// endian, at any alignment.
struct InPlaceWords {
  const unsigned char* block;
  std::uint32_t operator[](int i) const { return zbytes::LoadLe32(block + 4 * i); }
};

// The 64 steps of RFC 1321 section 3.4, written out with their additive
// constants floor(2^32 * abs(sin(i))) as immediates. digest/md5_steps.py
// derives every line below from the standard's definitions.
template <typename Words>
inline void Md5Steps(std::uint32_t chain[4], const Words& X) {
  std::uint32_t a = chain[0];
  std::uint32_t b = chain[1];
  std::uint32_t c = chain[2];
  std::uint32_t d = chain[3];

  // clang-format off
  StepF< 7>(a, b, c, d, X[ 0], 0xD76AA478);
  StepF<12>(d, a, b, c, X[ 1], 0xE8C7B756);
  StepF<17>(c, d, a, b, X[ 2], 0x242070DB);
  StepF<22>(b, c, d, a, X[ 3], 0xC1BDCEEE);
  StepF< 7>(a, b, c, d, X[ 4], 0xF57C0FAF);
  StepF<12>(d, a, b, c, X[ 5], 0x4787C62A);
  StepF<17>(c, d, a, b, X[ 6], 0xA8304613);
  StepF<22>(b, c, d, a, X[ 7], 0xFD469501);
  StepF< 7>(a, b, c, d, X[ 8], 0x698098D8);
  StepF<12>(d, a, b, c, X[ 9], 0x8B44F7AF);
  StepF<17>(c, d, a, b, X[10], 0xFFFF5BB1);
  StepF<22>(b, c, d, a, X[11], 0x895CD7BE);
  StepF< 7>(a, b, c, d, X[12], 0x6B901122);
  StepF<12>(d, a, b, c, X[13], 0xFD987193);
  StepF<17>(c, d, a, b, X[14], 0xA679438E);
  StepF<22>(b, c, d, a, X[15], 0x49B40821);

  StepG< 5>(a, b, c, d, X[ 1], 0xF61E2562);
  StepG< 9>(d, a, b, c, X[ 6], 0xC040B340);
  StepG<14>(c, d, a, b, X[11], 0x265E5A51);
  StepG<20>(b, c, d, a, X[ 0], 0xE9B6C7AA);
  StepG< 5>(a, b, c, d, X[ 5], 0xD62F105D);
  StepG< 9>(d, a, b, c, X[10], 0x02441453);
  StepG<14>(c, d, a, b, X[15], 0xD8A1E681);
  StepG<20>(b, c, d, a, X[ 4], 0xE7D3FBC8);
  StepG< 5>(a, b, c, d, X[ 9], 0x21E1CDE6);
  StepG< 9>(d, a, b, c, X[14], 0xC33707D6);
  StepG<14>(c, d, a, b, X[ 3], 0xF4D50D87);
  StepG<20>(b, c, d, a, X[ 8], 0x455A14ED);
  StepG< 5>(a, b, c, d, X[13], 0xA9E3E905);
  StepG< 9>(d, a, b, c, X[ 2], 0xFCEFA3F8);
  StepG<14>(c, d, a, b, X[ 7], 0x676F02D9);
  StepG<20>(b, c, d, a, X[12], 0x8D2A4C8A);

  StepH< 4>(a, b, c, d, X[ 5], 0xFFFA3942);
  StepH<11>(d, a, b, c, X[ 8], 0x8771F681);
  StepH<16>(c, d, a, b, X[11], 0x6D9D6122);
  StepH<23>(b, c, d, a, X[14], 0xFDE5380C);
  StepH< 4>(a, b, c, d, X[ 1], 0xA4BEEA44);
  StepH<11>(d, a, b, c, X[ 4], 0x4BDECFA9);
  StepH<16>(c, d, a, b, X[ 7], 0xF6BB4B60);
  StepH<23>(b, c, d, a, X[10], 0xBEBFBC70);
  StepH< 4>(a, b, c, d, X[13], 0x289B7EC6);
  StepH<11>(d, a, b, c, X[ 0], 0xEAA127FA);
  StepH<16>(c, d, a, b, X[ 3], 0xD4EF3085);
  StepH<23>(b, c, d, a, X[ 6], 0x04881D05);
  StepH< 4>(a, b, c, d, X[ 9], 0xD9D4D039);
  StepH<11>(d, a, b, c, X[12], 0xE6DB99E5);
  StepH<16>(c, d, a, b, X[15], 0x1FA27CF8);
  StepH<23>(b, c, d, a, X[ 2], 0xC4AC5665);

  StepI< 6>(a, b, c, d, X[ 0], 0xF4292244);
  StepI<10>(d, a, b, c, X[ 7], 0x432AFF97);
  StepI<15>(c, d, a, b, X[14], 0xAB9423A7);
  StepI<21>(b, c, d, a, X[ 5], 0xFC93A039);
  StepI< 6>(a, b, c, d, X[12], 0x655B59C3);
  StepI<10>(d, a, b, c, X[ 3], 0x8F0CCC92);
  StepI<15>(c, d, a, b, X[10], 0xFFEFF47D);
  StepI<21>(b, c, d, a, X[ 1], 0x85845DD1);
  StepI< 6>(a, b, c, d, X[ 8], 0x6FA87E4F);
  StepI<10>(d, a, b, c, X[15], 0xFE2CE6E0);
  StepI<15>(c, d, a, b, X[ 6], 0xA3014314);
  StepI<21>(b, c, d, a, X[13], 0x4E0811A1);
  StepI< 6>(a, b, c, d, X[ 4], 0xF7537E82);
  StepI<10>(d, a, b, c, X[11], 0xBD3AF235);
  StepI<15>(c, d, a, b, X[ 2], 0x2AD7D2BB);
  StepI<21>(b, c, d, a, X[ 9], 0xEB86D391);
  // clang-format on

  chain[0] += a;
  chain[1] += b;
  chain[2] += c;
  chain[3] += d;
}

}  // namespace

void Md5Begin(Md5State* state) {
  state->bitCount[0] = 0;
  state->bitCount[1] = 0;
  // RFC 1321 section 3.3: words A, B, C, D.
  state->chain[0] = 0x67452301;
  state->chain[1] = 0xEFCDAB89;
  state->chain[2] = 0x98BADCFE;
  state->chain[3] = 0x10325476;
}

void Md5Compress(Md5State* state, const unsigned char* block) {
  if (HostIsLittleEndian()) {
    if ((reinterpret_cast<std::uintptr_t>(block) & 3u) == 0) {
      Md5Steps(state->chain, InPlaceWords{block});
    } else {
      std::uint32_t words[16];
      std::memcpy(words, block, sizeof words);
      Md5Steps(state->chain, words);
    }
  } else {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
      words[i] = zbytes::LoadLe32(block + 4 * i);
    }
    Md5Steps(state->chain, words);
  }
}

void Md5CompressWords(Md5State* state, const std::uint32_t words[16]) {
  Md5Steps(state->chain, words);
}

void Md5Add(Md5State* state, const unsigned char* data, int count) {
  const unsigned fill = (state->bitCount[0] >> 3) & 63u;
  if (count <= 0) {
    return;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(count);
  const std::uint32_t addend = n << 3;
  state->bitCount[1] += n >> 29;
  state->bitCount[0] += addend;
  if (state->bitCount[0] < addend) {
    state->bitCount[1] += 1;
  }

  std::uint32_t left = n;
  if (fill > 0) {
    const std::uint32_t room = 64u - fill;
    const std::uint32_t take = left < room ? left : room;
    std::memcpy(state->pending + fill, data, take);
    if (fill + take < 64u) {
      return;
    }
    data += take;
    left -= take;
    Md5Compress(state, state->pending);
  }
  while (left >= 64u) {
    Md5Compress(state, data);
    data += 64;
    left -= 64u;
  }
  if (left > 0) {
    std::memcpy(state->pending, data, left);
  }
}

void Md5End(Md5State* state, unsigned char digest[16]) {
  const unsigned fill = (state->bitCount[0] >> 3) & 63u;
  unsigned char length[8];
  zbytes::StoreLe32(length, state->bitCount[0]);
  zbytes::StoreLe32(length + 4, state->bitCount[1]);

  // ((55 - fill) mod 64) + 1 bytes bring the fill level to 56.
  const int padding = fill <= 55u ? static_cast<int>(56u - fill) : static_cast<int>(120u - fill);
  Md5Add(state, kMd5Padding, padding);
  Md5Add(state, length, 8);

  for (int i = 0; i < 4; ++i) {
    zbytes::StoreLe32(digest + 4 * i, state->chain[i]);
  }
}
