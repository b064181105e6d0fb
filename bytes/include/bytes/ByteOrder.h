// Named 32-bit loads and stores in a fixed byte order, and 32-bit rotations.
//
// MD5 reads its message words and writes its digest least significant byte first, and so does
// Blowfish with the halves of its blocks; SHA-1 does the opposite. Every such access goes
// through one of these four helpers, so the order is stated once, by name, instead of being
// re-derived with shifts at each use. The same holds for the rotations of the digests.
//
// The loads and stores work on any address: they touch the four bytes one at a time, which the
// compiler turns into a single (possibly unaligned) move plus, where the host order differs, a
// byte swap. None of them reads or writes outside the four bytes at `p`. Nothing here holds
// state, allocates or throws, and every function runs in constant time.
//
//     unsigned char b[4] = {0x01, 0x02, 0x03, 0x04};
//     zbytes::LoadLe32(b) == 0x04030201;  zbytes::LoadBe32(b) == 0x01020304;
//     zbytes::Rotl32(0x80000001u, 4) == 0x00000018;
#ifndef ZOLVANE_BYTES_BYTEORDER_H
#define ZOLVANE_BYTES_BYTEORDER_H

#include <cstdint>

namespace zbytes {

// LoadLe32: the 32-bit word whose least significant byte is p[0].
// `p` must point at 4 readable bytes; it may have any alignment.
[[gnu::always_inline]] inline std::uint32_t LoadLe32(const unsigned char* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// StoreLe32: writes `v` to p[0..3], least significant byte first.
// `p` must point at 4 writable bytes; it may have any alignment.
[[gnu::always_inline]] inline void StoreLe32(unsigned char* p, std::uint32_t v) noexcept {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// LoadBe32: the 32-bit word whose most significant byte is p[0].
// `p` must point at 4 readable bytes; it may have any alignment.
[[gnu::always_inline]] inline std::uint32_t LoadBe32(const unsigned char* p) noexcept {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// StoreBe32: writes `v` to p[0..3], most significant byte first.
// `p` must point at 4 writable bytes; it may have any alignment.
[[gnu::always_inline]] inline void StoreBe32(unsigned char* p, std::uint32_t v) noexcept {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Rotl32: `x` rotated left by `bits`. Any `bits` is allowed and taken modulo 32, so 0 and 32
// return `x` unchanged (no shift by 32 is ever evaluated). With a constant `bits` the compiler
// emits one rotate instruction.
[[gnu::always_inline]] inline constexpr std::uint32_t Rotl32(std::uint32_t x,
                                                             unsigned bits) noexcept {
  bits &= 31u;
  return (x << bits) | (x >> ((32u - bits) & 31u));
}

// Rotr32: `x` rotated right by `bits`, taken modulo 32 like Rotl32.
[[gnu::always_inline]] inline constexpr std::uint32_t Rotr32(std::uint32_t x,
                                                             unsigned bits) noexcept {
  bits &= 31u;
  return (x >> bits) | (x << ((32u - bits) & 31u));
}

}  // namespace zbytes

#endif  // ZOLVANE_BYTES_BYTEORDER_H
