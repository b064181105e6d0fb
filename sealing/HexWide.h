// The hex codec's wide paths on x86: 16 bytes at a time in SSSE3 registers, 32 in AVX2 ones. Private to the sealing library (not on its include path): callers see HexEncode and
// HexDecode (sealing/Hex.h), which choose a path by themselves from what the CPU and the
// operating system allow; the tests force each path through sealing/HexTesting.h.
//
// Every path writes exactly what the byte-wise code writes: the same digits, and for the
// decoder the same bytes, stopping at the same pair. Each function does whole steps only and
// returns how far it got; the caller finishes byte by byte from there.
//
// Only these functions use instructions beyond the target's baseline, each under its own
// target attribute, so the library as a whole runs on any x86 CPU and reaches them only after
// cpuid (and, for AVX2, XGETBV) has said yes. They keep no vector on the stack beyond what
// the compiler itself arranges, and load and store unaligned, so they rely on no stack or
// data alignment.
#ifndef ZOLVANE_SEALING_HEXWIDE_H
#define ZOLVANE_SEALING_HEXWIDE_H

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#define ZOLVANE_HEX_WIDE 1

namespace zsealing::hexwide {

// The paths, widest last. Values are stable: the tests name them.
enum class Path : unsigned char { kPortable = 1, kSsse3, kAvx2 };

// Whether the CPU (cpuid) and, for AVX2, the operating system (OSXSAVE, then XGETBV: the
// registers' upper halves are saved across task switches) allow `aPath`. Asks every time
// (a few hundred cycles); callers keep the answer. kPortable is always available.
bool Available(Path aPath);

// EncodeSsse3, EncodeAvx2: the digits of the first n bytes at `aData`, n the largest multiple of
// the step (16, 32) not above `aLength`, written to `aOut` (2n characters). Returns n. Must be
// called only when Available says yes.
std::size_t EncodeSsse3(const unsigned char* aData, std::size_t aLength, char* aOut);
std::size_t EncodeAvx2(const unsigned char* aData, std::size_t aLength, char* aOut);

// DecodeSsse3, DecodeAvx2: decode whole steps (16, 32 pairs) of the `aPairs`
// pairs of digits at `aText` into `aOut`, as long as every character of a step is a hex digit.
// Returns the number k of pairs decoded (bytes 0..k-1 written); a step holding a non-digit is
// not written at all, so k stops at the start of that step (or at the last whole step). Must be
// called only when Available says yes.
std::size_t DecodeSsse3(const char* aText, std::size_t aPairs, unsigned char* aOut);
std::size_t DecodeAvx2(const char* aText, std::size_t aPairs, unsigned char* aOut);

}  // namespace zsealing::hexwide

#endif  // x86
#endif  // ZOLVANE_SEALING_HEXWIDE_H
