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

// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a the most significant byte of x. Every index goes
// through an unsigned byte, so no index can leave its box.
[[gnu::always_inline]] inline std::uint32_t F(const SBoxes& aS, std::uint32_t aX) noexcept {
  return ((aS[0][static_cast<std::uint8_t>(aX >> 24)] +
           aS[1][static_cast<std::uint8_t>(aX >> 16)]) ^
          aS[2][static_cast<std::uint8_t>(aX >> 8)]) +
         aS[3][static_cast<std::uint8_t>(aX)];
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

// Four independent blocks, round by round, so that the lookups of one block overlap the
// dependency chains of the other three. The order of subkeys per block is that of the one-block
// functions, so the results are identical to four calls in a row.
constexpr std::size_t kLanes = 4;

struct Lanes {
  std::uint32_t l0, l1, l2, l3;
  std::uint32_t r0, r1, r2, r3;
};

[[gnu::always_inline]] inline void RoundLR(const SBoxes& aS, Lanes& aB,
                                           std::uint32_t aSubkey) noexcept {
  Round(aS, aB.l0, aB.r0, aSubkey);
  Round(aS, aB.l1, aB.r1, aSubkey);
  Round(aS, aB.l2, aB.r2, aSubkey);
  Round(aS, aB.l3, aB.r3, aSubkey);
}

[[gnu::always_inline]] inline void RoundRL(const SBoxes& aS, Lanes& aB,
                                           std::uint32_t aSubkey) noexcept {
  Round(aS, aB.r0, aB.l0, aSubkey);
  Round(aS, aB.r1, aB.l1, aSubkey);
  Round(aS, aB.r2, aB.l2, aSubkey);
  Round(aS, aB.r3, aB.l3, aSubkey);
}

[[gnu::always_inline]] inline Lanes LoadLanes(const std::uint8_t* aSrc,
                                              std::uint32_t aFirstKey) noexcept {
  Lanes b;
  b.l0 = zbytes::LoadLe32(aSrc + 0) ^ aFirstKey;
  b.r0 = zbytes::LoadLe32(aSrc + 4);
  b.l1 = zbytes::LoadLe32(aSrc + 8) ^ aFirstKey;
  b.r1 = zbytes::LoadLe32(aSrc + 12);
  b.l2 = zbytes::LoadLe32(aSrc + 16) ^ aFirstKey;
  b.r2 = zbytes::LoadLe32(aSrc + 20);
  b.l3 = zbytes::LoadLe32(aSrc + 24) ^ aFirstKey;
  b.r3 = zbytes::LoadLe32(aSrc + 28);
  return b;
}

// Writes the lanes back with the halves exchanged and the last subkey folded in, as the
// one-block functions do.
[[gnu::always_inline]] inline void StoreLanes(std::uint8_t* aDst, const Lanes& aB,
                                              std::uint32_t aLastKey) noexcept {
  zbytes::StoreLe32(aDst + 0, aB.r0 ^ aLastKey);
  zbytes::StoreLe32(aDst + 4, aB.l0);
  zbytes::StoreLe32(aDst + 8, aB.r1 ^ aLastKey);
  zbytes::StoreLe32(aDst + 12, aB.l1);
  zbytes::StoreLe32(aDst + 16, aB.r2 ^ aLastKey);
  zbytes::StoreLe32(aDst + 20, aB.l2);
  zbytes::StoreLe32(aDst + 24, aB.r3 ^ aLastKey);
  zbytes::StoreLe32(aDst + 28, aB.l3);
}

[[gnu::always_inline]] inline void EncipherLanes(const std::uint32_t* aP, const SBoxes& aS,
                                                 std::uint8_t* aData) noexcept {
  Lanes b = LoadLanes(aData, aP[0]);
  RoundLR(aS, b, aP[1]);
  RoundRL(aS, b, aP[2]);
  RoundLR(aS, b, aP[3]);
  RoundRL(aS, b, aP[4]);
  RoundLR(aS, b, aP[5]);
  RoundRL(aS, b, aP[6]);
  RoundLR(aS, b, aP[7]);
  RoundRL(aS, b, aP[8]);
  RoundLR(aS, b, aP[9]);
  RoundRL(aS, b, aP[10]);
  RoundLR(aS, b, aP[11]);
  RoundRL(aS, b, aP[12]);
  RoundLR(aS, b, aP[13]);
  RoundRL(aS, b, aP[14]);
  RoundLR(aS, b, aP[15]);
  RoundRL(aS, b, aP[16]);
  StoreLanes(aData, b, aP[17]);
}

[[gnu::always_inline]] inline void DecipherLanes(const std::uint32_t* aP, const SBoxes& aS,
                                                 std::uint8_t* aData) noexcept {
  Lanes b = LoadLanes(aData, aP[17]);
  RoundLR(aS, b, aP[16]);
  RoundRL(aS, b, aP[15]);
  RoundLR(aS, b, aP[14]);
  RoundRL(aS, b, aP[13]);
  RoundLR(aS, b, aP[12]);
  RoundRL(aS, b, aP[11]);
  RoundLR(aS, b, aP[10]);
  RoundRL(aS, b, aP[9]);
  RoundLR(aS, b, aP[8]);
  RoundRL(aS, b, aP[7]);
  RoundLR(aS, b, aP[6]);
  RoundRL(aS, b, aP[5]);
  RoundLR(aS, b, aP[4]);
  RoundRL(aS, b, aP[3]);
  RoundLR(aS, b, aP[2]);
  RoundRL(aS, b, aP[1]);
  StoreLanes(aData, b, aP[0]);
}

// ECB over a buffer in one direction: the length rule before any byte is touched, then four
// blocks at a time and the rest one by one. The block functions are template arguments so that
// both are inlined into the loops, as if written out for each direction.
using LanesFunction = void (*)(const std::uint32_t*, const SBoxes&, std::uint8_t*) noexcept;
using HalvesFunction = void (*)(const std::uint32_t*, const SBoxes&, std::uint32_t&,
                                std::uint32_t&) noexcept;

template <LanesFunction kLanesOp, HalvesFunction kHalvesOp>
[[gnu::always_inline]] inline void CipherBuffer(const std::uint32_t* aP, const SBoxes& aS,
                                                std::uint8_t* aData, std::uint32_t aLength) {
  if (aLength % 8 != 0) {
    throw kBlowfishLengthMessage;
  }
  std::size_t blocks = aLength / 8;
  for (; blocks >= kLanes; blocks -= kLanes, aData += 8 * kLanes) {
    kLanesOp(aP, aS, aData);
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
  CipherBuffer<EncipherLanes, EncipherHalves>(mPArray, mSBoxes, aData, aLength);
}

void Blowfish::DecipherBuffer(std::uint8_t* aData, std::uint32_t aLength) const {
  CipherBuffer<DecipherLanes, DecipherHalves>(mPArray, mSBoxes, aData, aLength);
}

void Blowfish::EncipherBlock(std::uint32_t& aLeft, std::uint32_t& aRight) const noexcept {
  EncipherHalves(mPArray, mSBoxes, aLeft, aRight);
}

void Blowfish::DecipherBlock(std::uint32_t& aLeft, std::uint32_t& aRight) const noexcept {
  DecipherHalves(mPArray, mSBoxes, aLeft, aRight);
}
