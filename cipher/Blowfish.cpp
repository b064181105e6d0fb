// Blowfish: contracts in Blowfish.h.

#include "cipher/Blowfish.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "bytes/SecureWipe.h"

namespace {

#include "BlowfishTables.inc"

using SBoxes = std::uint32_t[4][256];

static_assert(sizeof(kInitialPArray) == sizeof(Blowfish::PArrayWords), "P-array size");
static_assert(sizeof(kInitialSBoxes) == sizeof(Blowfish::SBoxWords), "S-box size");

// The helpers below are forced inline: the rounds only overlap, and the halves only stay in
// registers, once everything is one function body. Block halves are little-endian on every host
// (zbytes::LoadLe32/StoreLe32, one move each on little-endian machines).

// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a the most significant byte of x. Every index is
// an unsigned word masked to 0..255, so none can leave its box. Masking the word rather than
// casting to a byte matters: a byte promotes to int, and gcc then sign-extends each index
// before it can address with it (dozens of extra instructions on the rounds' chains).
[[gnu::always_inline]] inline std::uint32_t F(const SBoxes& aS, std::uint32_t aX) noexcept {
  return ((aS[0][aX >> 24] + aS[1][(aX >> 16) & 0xffu]) ^ aS[2][(aX >> 8) & 0xffu]) +
         aS[3][aX & 0xffu];
}

// One round with the next round's subkey folded in: aOther ^= F(aThis) ^ aSubkey. The subkey is
// XORed into aOther first, off the dependency chain through the table lookups; only the lookups
// and the three combining operations remain on it.
// The empty asm hides the partial XOR from the optimiser, which would otherwise re-associate it
// as (F ^ subkey) ^ other and put a second XOR on the chain; it emits no instruction.
[[gnu::always_inline]] inline void Round(const SBoxes& aS, std::uint32_t aThis,
                                         std::uint32_t& aOther, std::uint32_t aSubkey) noexcept {
  std::uint32_t t = aOther ^ aSubkey;
  __asm__("" : "+r"(t));
  aOther = t ^ F(aS, aThis);
}

// The 16 rounds, written out. With the folded subkeys the published sequence
//   for i = 0..15: L ^= P[i]; R ^= F(L); swap;  then swap back; R ^= P[16]; L ^= P[17]
// becomes: L ^= P[0]; R ^= F(L) ^ P[1]; L ^= F(R) ^ P[2]; ... L ^= F(R) ^ P[16]; R ^= P[17],
// after which R is the left result and L the right one. Decipherment runs the subkeys backwards.
// Rounds 1 to 16 on a left half already XORed with P[0]; afterwards r ^ P[17] is the left result
// and l the right one.
[[gnu::always_inline]] inline void EncipherRounds(const std::uint32_t* aP, const SBoxes& aS,
                                                  std::uint32_t& aL, std::uint32_t& aR) noexcept {
  std::uint32_t l = aL;
  std::uint32_t r = aR;
  Round(aS, l, r, aP[1]);
  Round(aS, r, l, aP[2]);
  Round(aS, l, r, aP[3]);
  Round(aS, r, l, aP[4]);
  Round(aS, l, r, aP[5]);
  Round(aS, r, l, aP[6]);
  Round(aS, l, r, aP[7]);
  Round(aS, r, l, aP[8]);
  Round(aS, l, r, aP[9]);
  Round(aS, r, l, aP[10]);
  Round(aS, l, r, aP[11]);
  Round(aS, r, l, aP[12]);
  Round(aS, l, r, aP[13]);
  Round(aS, r, l, aP[14]);
  Round(aS, l, r, aP[15]);
  Round(aS, r, l, aP[16]);
  aL = l;
  aR = r;
}

[[gnu::always_inline]] inline void EncipherHalves(const std::uint32_t* aP, const SBoxes& aS,
                                                  std::uint32_t& aLeft,
                                                  std::uint32_t& aRight) noexcept {
  std::uint32_t l = aLeft ^ aP[0];
  std::uint32_t r = aRight;
  EncipherRounds(aP, aS, l, r);
  aLeft = r ^ aP[17];
  aRight = l;
}

[[gnu::always_inline]] inline void DecipherHalves(const std::uint32_t* aP, const SBoxes& aS,
                                                  std::uint32_t& aLeft,
                                                  std::uint32_t& aRight) noexcept {
  std::uint32_t l = aLeft ^ aP[17];
  std::uint32_t r = aRight;
  Round(aS, l, r, aP[16]);
  Round(aS, r, l, aP[15]);
  Round(aS, l, r, aP[14]);
  Round(aS, r, l, aP[13]);
  Round(aS, l, r, aP[12]);
  Round(aS, r, l, aP[11]);
  Round(aS, l, r, aP[10]);
  Round(aS, r, l, aP[9]);
  Round(aS, l, r, aP[8]);
  Round(aS, r, l, aP[7]);
  Round(aS, l, r, aP[6]);
  Round(aS, r, l, aP[5]);
  Round(aS, l, r, aP[4]);
  Round(aS, r, l, aP[3]);
  Round(aS, l, r, aP[2]);
  Round(aS, r, l, aP[1]);
  aLeft = r ^ aP[0];
  aRight = l;
}

// Several independent blocks, round by round, so that the lookups of one block overlap the
// dependency chains of the others. Each round's chain (byte extract, load, three combining
// operations, the XOR into the other half) is about ten cycles long, and one block's round is
// about a dozen instructions: four blocks leave most of the core's issue slots idle, seven come
// close to filling them on x86-64 (measured 64 KiB at 4.2 GHz: four 1.40, five 1.17, six 1.13,
// seven 1.07, eight 1.17 ns/B; past seven the halves no longer fit the registers). The 32-bit
// targets have half the registers, and keep four. The order of subkeys per block is that of
// the one-block functions, so the results are identical to the blocks one after another.
template <std::size_t kN>
struct Lanes {
  std::uint32_t l[kN];
  std::uint32_t r[kN];
};

// Each lane's round, as Round does it for one block: aOther[i] ^= F(aThis[i]) ^ aSubkey.
template <std::size_t kN>
[[gnu::always_inline]] inline void RoundLanes(const SBoxes& aS, const std::uint32_t (&aThis)[kN],
                                              std::uint32_t (&aOther)[kN],
                                              std::uint32_t aSubkey) noexcept {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kN; ++i) {
    Round(aS, aThis[i], aOther[i], aSubkey);
  }
}

template <std::size_t kN>
[[gnu::always_inline]] inline Lanes<kN> LoadLanes(const std::uint8_t* aSrc,
                                                  std::uint32_t aFirstKey) noexcept {
  Lanes<kN> b;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kN; ++i) {
    b.l[i] = zbytes::LoadLe32(aSrc + 8 * i) ^ aFirstKey;
    b.r[i] = zbytes::LoadLe32(aSrc + 8 * i + 4);
  }
  return b;
}

// Writes the lanes back with the halves exchanged and the last subkey folded in, as the
// one-block functions do.
template <std::size_t kN>
[[gnu::always_inline]] inline void StoreLanes(std::uint8_t* aDst, const Lanes<kN>& aB,
                                              std::uint32_t aLastKey) noexcept {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kN; ++i) {
    zbytes::StoreLe32(aDst + 8 * i, aB.r[i] ^ aLastKey);
    zbytes::StoreLe32(aDst + 8 * i + 4, aB.l[i]);
  }
}

template <std::size_t kN>
[[gnu::always_inline]] inline void EncipherLanes(const std::uint32_t* aP, const SBoxes& aS,
                                                 std::uint8_t* aData) noexcept {
  Lanes<kN> b = LoadLanes<kN>(aData, aP[0]);
#pragma GCC unroll 8
  for (std::size_t k = 1; k < 17; k += 2) {
    RoundLanes(aS, b.l, b.r, aP[k]);
    RoundLanes(aS, b.r, b.l, aP[k + 1]);
  }
  StoreLanes(aData, b, aP[17]);
}

template <std::size_t kN>
[[gnu::always_inline]] inline void DecipherLanes(const std::uint32_t* aP, const SBoxes& aS,
                                                 std::uint8_t* aData) noexcept {
  Lanes<kN> b = LoadLanes<kN>(aData, aP[17]);
#pragma GCC unroll 8
  for (std::size_t k = 16; k > 0; k -= 2) {
    RoundLanes(aS, b.l, b.r, aP[k]);
    RoundLanes(aS, b.r, b.l, aP[k - 1]);
  }
  StoreLanes(aData, b, aP[0]);
}

#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
constexpr std::size_t kWideLanes = 7;
#else
constexpr std::size_t kWideLanes = 4;
#endif
constexpr std::size_t kNarrowLanes = 4;

// ECB over a buffer in one direction: the length rule before any byte is touched, then
// kWideLanes blocks at a time, one group of four if that many are left, and the rest one by one.
// The block functions are template arguments so that they are inlined into the loops, as if
// written out for each direction.
template <std::size_t kN>
using LanesFunction = void (*)(const std::uint32_t*, const SBoxes&, std::uint8_t*) noexcept;
using HalvesFunction = void (*)(const std::uint32_t*, const SBoxes&, std::uint32_t&,
                                std::uint32_t&) noexcept;

template <LanesFunction<kWideLanes> kWideOp, LanesFunction<kNarrowLanes> kNarrowOp,
          HalvesFunction kHalvesOp>
[[gnu::always_inline]] inline void CipherBuffer(const std::uint32_t* aP, const SBoxes& aS,
                                                std::uint8_t* aData, std::uint32_t aLength) {
  if (aLength % 8 != 0) {
    throw kBlowfishLengthMessage;
  }
  std::size_t blocks = aLength / 8;
  for (; blocks >= kWideLanes; blocks -= kWideLanes, aData += 8 * kWideLanes) {
    kWideOp(aP, aS, aData);
  }
  if (kWideLanes != kNarrowLanes && blocks >= kNarrowLanes) {
    kNarrowOp(aP, aS, aData);
    blocks -= kNarrowLanes;
    aData += 8 * kNarrowLanes;
  }
  for (; blocks > 0; --blocks, aData += 8) {
    std::uint32_t l = zbytes::LoadLe32(aData);
    std::uint32_t r = zbytes::LoadLe32(aData + 4);
    kHalvesOp(aP, aS, l, r);
    zbytes::StoreLe32(aData, l);
    zbytes::StoreLe32(aData + 4, r);
  }
}

// Maximum number of key bytes that take part in the schedule.
constexpr std::size_t kMaxKeyBytes = 56;

}  // namespace

Blowfish::Blowfish() noexcept { ResetTables(); }

Blowfish::~Blowfish() { ResetTables(); }

void Blowfish::ResetTables() noexcept {
  std::memcpy(mPArray, kInitialPArray.data(), sizeof(mPArray));
  std::memcpy(mSBoxes, kInitialSBoxes.data(), sizeof(mSBoxes));
  // In the destructor these stores are dead to the optimiser; they are the whole point there.
  zbytes::KeepStores(this);
}

void Blowfish::SetCipherKey(const char* aKey) noexcept {
  ResetTables();
  if (aKey == nullptr) {
    return;
  }
  std::size_t n = 0;
  while (n < kMaxKeyBytes && aKey[n] != '\0') {
    ++n;
  }
  if (n == 0) {
    return;
  }
  char bounded[kMaxKeyBytes + 1];
  std::memcpy(bounded, aKey, n);
  bounded[n] = '\0';
  ExpandKey(bounded);
  zbytes::SecureWipe(bounded, sizeof(bounded));
}

void Blowfish::ExpandKey(const char* aKey) noexcept {
  const std::size_t n = std::strlen(aKey);
  if (n == 0) {
    return;
  }

  // The key index runs on across the 18 words (72 bytes in all), wrapping at n.
  std::uint32_t w = 0;
  std::size_t j = 0;
  for (std::uint32_t& p : mPArray) {
    w = 0;
    for (int k = 0; k < 4; ++k) {
      w = (w << 8) | static_cast<unsigned char>(aKey[j]);
      j = (j + 1 == n) ? 0 : j + 1;
    }
    p ^= w;
  }

  // One serial chain of 9 + 512 encipherments; each sees every entry replaced before it.
  std::uint32_t l = 0;
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < 18; i += 2) {
    EncipherHalves(mPArray, mSBoxes, l, r);
    mPArray[i] = l;
    mPArray[i + 1] = r;
  }
  // From here on the subkeys stay fixed, so the output whitening with P[17] and the next input
  // whitening with P[0] merge into one XOR on the chain; the stored words are the same.
  const std::uint32_t p17 = mPArray[17];
  const std::uint32_t p17p0 = p17 ^ mPArray[0];
  std::uint32_t x = l ^ mPArray[0];
  for (auto& box : mSBoxes) {
    for (std::size_t e = 0; e < 256; e += 2) {
      std::uint32_t y = r;
      EncipherRounds(mPArray, mSBoxes, x, y);
      box[e] = y ^ p17;
      box[e + 1] = x;
      r = x;
      x = y ^ p17p0;
    }
  }

  // The running block and the key word live in registers; overwrite them there, and make the
  // zeros a value the asm consumes so the assignments are not dropped as dead.
  l = 0;
  r = 0;
  x = 0;
  w = 0;
  __asm__ __volatile__("" : "+r"(l), "+r"(r), "+r"(x), "+r"(w));
}

void Blowfish::EncipherBuffer(std::uint8_t* aData, std::uint32_t aLength) const {
  CipherBuffer<EncipherLanes<kWideLanes>, EncipherLanes<kNarrowLanes>, EncipherHalves>(mPArray, mSBoxes, aData, aLength);
}

void Blowfish::DecipherBuffer(std::uint8_t* aData, std::uint32_t aLength) const {
  CipherBuffer<DecipherLanes<kWideLanes>, DecipherLanes<kNarrowLanes>, DecipherHalves>(mPArray, mSBoxes, aData, aLength);
}

void Blowfish::EncipherBlock(std::uint32_t& aLeft, std::uint32_t& aRight) const noexcept {
  EncipherHalves(mPArray, mSBoxes, aLeft, aRight);
}

void Blowfish::DecipherBlock(std::uint32_t& aLeft, std::uint32_t& aRight) const noexcept {
  DecipherHalves(mPArray, mSBoxes, aLeft, aRight);
}
