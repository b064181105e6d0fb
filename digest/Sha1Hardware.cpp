// SHA-1 compression on the x86 SHA extensions; the contract is in
// Sha1Hardware.h. Only the functions marked ZOLVANE_SHA_TARGET use instructions
// beyond baseline x86-64, so the library runs on any x86-64 CPU and reaches
// them only after cpuid has said yes.
#include "Sha1Hardware.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>

#define ZOLVANE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace zdigest {

bool Sha1CpuHasShaExtensions() {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  // __get_cpuid_count fails (returns 0) when the CPU's highest leaf is below
  // the one asked for, so an old CPU without leaf 7 answers no.
  if (__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  const bool ssse3 = ((ecx >> 9) & 1u) != 0;
  const bool sse41 = ((ecx >> 19) & 1u) != 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  const bool sha = ((ebx >> 29) & 1u) != 0;
  return ssse3 && sse41 && sha;
}

}  // namespace zdigest

namespace {

// The lane order of the SHA instructions: a register holds four 32-bit
// words with the earliest in the highest lane. SHA1RNDS4 takes A, B, C, D
// from lanes 3, 2, 1, 0 and the four message words W(t)..W(t+3) (the first
// with E added) from lanes 3..0 of its second operand; SHA1NEXTE and the
// schedule instructions use the same order.

// LoadWords: four big-endian message words from 16 bytes at `p` (any
// alignment), W(t) in lane 3. Reversing all 16 bytes both puts each word's
// first byte at its top and puts the first word in the highest lane.
ZOLVANE_SHA_TARGET inline __m128i LoadWords(const unsigned char* p) {
  const __m128i reverseBytes = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverseBytes);
}

// NextWords: W(t)..W(t+3) from the sixteen words before them, given as four
// registers oldest first. SHA1MSG1 forms W(t-16) ^ W(t-14) per lane, the XOR
// adds W(t-8), and SHA1MSG2 adds W(t-3) and rotates left by 1; for W(t+3),
// whose W(t-3) is the W(t) of this very group, SHA1MSG2 uses the word it has
// just made.
ZOLVANE_SHA_TARGET inline __m128i NextWords(__m128i w16, __m128i w12, __m128i w8, __m128i w4) {
  return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w16, w12), w8), w4);
}

// FourSteps: steps t..t+3 with the step function and constant of round
// kRound (0: steps 0-19, 1: 20-39, 2: 40-59, 3: 60-79). `before` holds the
// state four steps back. E of step t is that state's A rotated left by 30
// (four steps move A through B and C into E, rotating once on the way),
// which SHA1NEXTE adds to W(t); SHA1RNDS4 then runs the four steps.
template <int kRound>
ZOLVANE_SHA_TARGET inline void FourSteps(__m128i& abcd, __m128i& before, __m128i words) {
  const __m128i input = _mm_sha1nexte_epu32(before, words);
  before = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, input, kRound);
}

// The 80 steps over the block whose first sixteen words are w0..w3, from the
// chain abcdIn (A..D in lanes 3..0) and eIn (E in lane 3); the new chain in the
// same form.
[[gnu::always_inline]] ZOLVANE_SHA_TARGET inline void Sha1Steps(__m128i abcdIn, __m128i eIn, __m128i w0, __m128i w1,
                                         __m128i w2, __m128i w3, __m128i& abcdOut,
                                         __m128i& eOut) {
  // The schedule in a ring of four registers: each new group of four words
  // replaces the group sixteen words older.

  // Steps 0-3 take E straight from H4.
  __m128i abcd = abcdIn;
  __m128i before = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(w0, eIn), 0);

  FourSteps<0>(abcd, before, w1);  // steps 4-7
  FourSteps<0>(abcd, before, w2);  // 8-11
  FourSteps<0>(abcd, before, w3);  // 12-15
  w0 = NextWords(w0, w1, w2, w3);
  FourSteps<0>(abcd, before, w0);  // 16-19

  w1 = NextWords(w1, w2, w3, w0);
  FourSteps<1>(abcd, before, w1);  // 20-23
  w2 = NextWords(w2, w3, w0, w1);
  FourSteps<1>(abcd, before, w2);  // 24-27
  w3 = NextWords(w3, w0, w1, w2);
  FourSteps<1>(abcd, before, w3);  // 28-31
  w0 = NextWords(w0, w1, w2, w3);
  FourSteps<1>(abcd, before, w0);  // 32-35
  w1 = NextWords(w1, w2, w3, w0);
  FourSteps<1>(abcd, before, w1);  // 36-39

  w2 = NextWords(w2, w3, w0, w1);
  FourSteps<2>(abcd, before, w2);  // 40-43
  w3 = NextWords(w3, w0, w1, w2);
  FourSteps<2>(abcd, before, w3);  // 44-47
  w0 = NextWords(w0, w1, w2, w3);
  FourSteps<2>(abcd, before, w0);  // 48-51
  w1 = NextWords(w1, w2, w3, w0);
  FourSteps<2>(abcd, before, w1);  // 52-55
  w2 = NextWords(w2, w3, w0, w1);
  FourSteps<2>(abcd, before, w2);  // 56-59

  w3 = NextWords(w3, w0, w1, w2);
  FourSteps<3>(abcd, before, w3);  // 60-63
  w0 = NextWords(w0, w1, w2, w3);
  FourSteps<3>(abcd, before, w0);  // 64-67
  w1 = NextWords(w1, w2, w3, w0);
  FourSteps<3>(abcd, before, w1);  // 68-71
  w2 = NextWords(w2, w3, w0, w1);
  FourSteps<3>(abcd, before, w2);  // 72-75
  w3 = NextWords(w3, w0, w1, w2);
  FourSteps<3>(abcd, before, w3);  // 76-79

  // E after step 79 is A before step 76 rotated by 30; SHA1NEXTE adds it to
  // H4 in lane 3, as the additions below add A..D to H0..H3.
  eOut = _mm_sha1nexte_epu32(before, eIn);
  abcdOut = _mm_add_epi32(abcd, abcdIn);
}

}  // namespace

namespace zdigest {

ZOLVANE_SHA_TARGET void Sha1CompressShaExt(std::uint32_t chain[5], const unsigned char* block) {
  // H0..H3 as A..D in lanes 3..0 (reversed from their order in memory);
  // H4 as E in lane 3 of a register of its own.
  const __m128i abcdIn =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)), 0x1B);
  const __m128i eIn = _mm_set_epi32(static_cast<int>(chain[4]), 0, 0, 0);
  __m128i abcd;
  __m128i e;
  Sha1Steps(abcdIn, eIn, LoadWords(block), LoadWords(block + 16), LoadWords(block + 32),
            LoadWords(block + 48), abcd, e);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm_shuffle_epi32(abcd, 0x1B));
  chain[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

ZOLVANE_SHA_TARGET void Sha1SixteenShaExt(const std::uint32_t words[4], std::uint32_t digest[5]) {
  // FIPS 180-1 section 7: H0..H4, as A..D in lanes 3..0 and E in lane 3.
  const __m128i abcdIn = _mm_set_epi32(0x67452301, static_cast<int>(0xEFCDAB89),
                                       static_cast<int>(0x98BADCFE), 0x10325476);
  const __m128i eIn = _mm_set_epi32(static_cast<int>(0xC3D2E1F0), 0, 0, 0);
  // W0..W3 are the message; W4 is the padding's 0x80 byte at its top, W5..W14 zero, and
  // W15 the bit count, 128 (FIPS 180-1 section 4). W(t) in lane 3 of each group.
  // Word by word: the caller has usually just stored the four words one at a time, and one
  // 16-byte load of four separate stores is not forwarded from them but waits until they
  // reach the cache, at the head of the digest's chain. Each 4-byte load is forwarded.
  __m128i w0 = _mm_cvtsi32_si128(static_cast<int>(words[3]));
  w0 = _mm_insert_epi32(w0, static_cast<int>(words[2]), 1);
  w0 = _mm_insert_epi32(w0, static_cast<int>(words[1]), 2);
  w0 = _mm_insert_epi32(w0, static_cast<int>(words[0]), 3);
  const __m128i w1 = _mm_set_epi32(static_cast<int>(0x80000000), 0, 0, 0);
  const __m128i w2 = _mm_setzero_si128();
  const __m128i w3 = _mm_set_epi32(0, 0, 0, 16 * 8);
  __m128i abcd;
  __m128i e;
  Sha1Steps(abcdIn, eIn, w0, w1, w2, w3, abcd, e);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digest), _mm_shuffle_epi32(abcd, 0x1B));
  digest[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace zdigest

#endif  // x86
