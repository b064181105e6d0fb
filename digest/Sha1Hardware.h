// SHA-1 block compression on the x86 SHA extensions. Private to the digest
// library (not on its include path): the product's callers see only the SHA1
// class (digest/Sha1.h), which picks the compression by itself; the tests
// switch it through digest/Sha1Testing.h.
//
// Both compressions compute the same function of (chain, block), so the
// choice never changes a digest, a chaining value or any byte of a SHA1
// object; it changes only the speed.
#ifndef ZOLVANE_DIGEST_SHA1HARDWARE_H
#define ZOLVANE_DIGEST_SHA1HARDWARE_H

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

namespace zdigest {

// Sha1CpuHasShaExtensions: whether the CPU reports, through cpuid, the SHA
// extensions (leaf 7 subleaf 0, EBX bit 29) and SSSE3 and SSE4.1 (leaf 1,
// ECX bits 9 and 19), which Sha1CompressShaExt uses. Asks the CPU on every
// call; costs a few hundred cycles, so callers keep the answer.
bool Sha1CpuHasShaExtensions();

// Sha1CompressShaExt: the FIPS 180-1 compression of the 64 bytes at `block`
// (any alignment) into chain[0..4] (H0..H4), the same function as the
// portable one. `block` must not overlap `chain`. Must be called only when
// Sha1CpuHasShaExtensions() is true: the instructions fault elsewhere.
// Constant-time: no branch or address depends on the data.
void Sha1CompressShaExt(std::uint32_t chain[5], const unsigned char* block);

// Sha1SixteenShaExt: the SHA-1 digest H0..H4 of the 16-byte message whose bytes are
// words[0..3], each most significant byte first (SHA1::DigestOfSixteen's contract). The
// message, its padding and its bit count make one block whose last three quarters are
// constants, so they are formed in registers instead of being loaded. Same preconditions
// as Sha1CompressShaExt.
void Sha1SixteenShaExt(const std::uint32_t words[4], std::uint32_t digest[5]);

}  // namespace zdigest

#endif  // x86

#endif  // ZOLVANE_DIGEST_SHA1HARDWARE_H
