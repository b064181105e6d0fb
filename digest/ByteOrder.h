// Named 32-bit loads and stores in a fixed byte order, shared by the digests.
//
// MD5 reads its message words and writes its digest least significant byte
// first; SHA-1 does the opposite. Every such access goes through one of these
// four helpers so the order is stated once, by name, instead of being
// re-derived with shifts at each use.
//
// All four work on any address: they touch the four bytes one at a time, which
// the compiler turns into a single (possibly unaligned) move plus, where the
// host order differs, a byte swap. None of them reads or writes outside the
// four bytes at `p`. They hold no state and are constant-time.
#ifndef ZOLVANE_DIGEST_BYTEORDER_H
#define ZOLVANE_DIGEST_BYTEORDER_H

#include <cstdint>

namespace zdigest {

// LoadLe32: the 32-bit word whose least significant byte is p[0].
// `p` must point at 4 readable bytes; it may have any alignment.
inline std::uint32_t LoadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// StoreLe32: writes `v` to p[0..3], least significant byte first.
// `p` must point at 4 writable bytes; it may have any alignment.
inline void StoreLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// LoadBe32: the 32-bit word whose most significant byte is p[0].
// `p` must point at 4 readable bytes; it may have any alignment.
inline std::uint32_t LoadBe32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// StoreBe32: writes `v` to p[0..3], most significant byte first.
// `p` must point at 4 writable bytes; it may have any alignment.
inline void StoreBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace zdigest

#endif  // ZOLVANE_DIGEST_BYTEORDER_H
