// Blowfish block cipher (64-bit blocks, 16 rounds), keyed from a NUL-terminated byte string and
// applied in electronic-codebook mode to a byte buffer in place.
//
// The algorithm, its initial tables (the hexadecimal digits of pi), its round function and its
// key schedule are the published ones. What this class fixes on top of them:
//
//   - Key bounds: the key is the bytes before the first zero byte, at most 56 of them; any
//     further bytes are ignored without a report. A null or empty key leaves the initial tables.
//   - Block halves: an 8-byte block b0..b7 of a buffer is read as left = b3b2b1b0 and
//     right = b7b6b5b4, i.e. each half little-endian, on every host. The published test vectors
//     write halves most significant byte first, so a vector block matches a buffer block once the
//     four bytes of each half are reversed.
//   - Length rule: the buffer operations accept only multiples of 8 bytes and otherwise throw
//     kBlowfishLengthMessage before touching any byte.
//   - Hygiene: construction, keying and destruction all reset the tables, so no key-dependent
//     table content outlives the object. The resets cannot be optimised away, even though the
//     destructor's stores are dead as far as the language is concerned.
//
// The object is a plain value: 1,042 words, no pointers, no heap, no base class, nothing virtual.
// It lives in automatic storage for one seal or unseal, or inside an object that keeps a key's
// schedule for as long as the key is loaded (the sealing layer's SealingKey). Copying it copies
// the key schedule (and the copy resets itself on destruction too).
//
// Timing: table lookups are indexed by key- and data-dependent bytes. Nothing here is
// constant-time; cache timing may reveal information about keys and data.
//
// Threads: one object is used by one thread at a time. The initial tables are read-only and shared.

#ifndef ZOLVANE_CIPHER_BLOWFISH_H
#define ZOLVANE_CIPHER_BLOWFISH_H

#include <cstdint>

// The value thrown by EncipherBuffer and DecipherBuffer when the length is not a multiple of 8:
// a plain character pointer (type `const char*`) to exactly this text, the same pointer from both
// operations. Catch it as `const char*`.
inline constexpr char kBlowfishLengthMessage[] =
    "Blowfish requires the input to be a multiple of 8 bytes (64 bits) to work.";

class Blowfish {
 public:
  using PArrayWords = std::uint32_t[18];
  using SBoxWords = std::uint32_t[4][256];

  // Builds an object holding the initial (unkeyed) tables. It can encipher at once; with no key
  // the eight zero bytes encipher to cc 9f 6d 70 3a d2 92 17 (buffer order).
  Blowfish() noexcept;

  // Resets the tables to their initial values before the storage goes. The reset is guaranteed
  // to reach memory: after destruction the object's storage holds the initial tables, word for
  // word, and nothing of the key schedule.
  ~Blowfish();

  // Copies all 18 + 1,024 initial words into mPArray and mSBoxes, discarding any key schedule.
  // The stores are never elided by the optimiser.
  void ResetTables() noexcept;

  // Keys the object. Always calls ResetTables first; then:
  //   aKey == nullptr, or aKey[0] == 0:  nothing more; the tables keep the initial values.
  //   otherwise: the key is the bytes of aKey before its first zero byte, cut to the first 56
  //   if longer, and the published key schedule is run on it (ExpandKey).
  // aKey: NUL-terminated byte string, or null. Read up to its first zero byte and never beyond
  //   its 56th byte (so it needs no terminator after 56 bytes); bytes count as unsigned values
  //   0..255. Not retained.
  // A second call replaces the first key entirely: the result equals keying a fresh object.
  // Cost: one table reset plus 521 block encipherments (serial). The local key copy is wiped.
  void SetCipherKey(const char* aKey) noexcept;

  // The published key schedule, applied to the tables as they stand (SetCipherKey has just reset
  // them): XORs the cyclically repeated key bytes into mPArray (72 bytes in all, the key index
  // running on across words), then replaces all 18 + 1,024 words, two at a time, by successive
  // encipherments of a running block that starts at zero (521 encipherments). The running
  // halves and the key word are zeroed before returning.
  // aKey: non-null, NUL-terminated byte string; n = the number of bytes before the NUL. n == 0
  //   does nothing. n is not bounded here (SetCipherKey bounds it to 56); only the first 72 key
  //   bytes can influence the result.
  // Call SetCipherKey rather than this: on tables that are not freshly reset the result is not
  // the schedule of aKey.
  void ExpandKey(const char* aKey) noexcept;

  // Enciphers aLength bytes at aData in place, block by block (ECB: no chaining, no padding).
  // aLength must be a multiple of 8. If it is not, throws kBlowfishLengthMessage (a const char*)
  //   before reading or writing any byte: the buffer and the tables are unchanged and the object
  //   stays usable.
  // aLength == 0 returns at once, whatever aData is (it may be null).
  // aData: otherwise non-null, aLength bytes, readable and writable; no alignment needed.
  // Equal 8-byte plain blocks give equal cipher blocks. The tables are not changed.
  // Several blocks are processed at a time; the result is byte for byte that of one after another.
  // Reads the tables only, so a kept (const) schedule can serve any number of calls.
  void EncipherBuffer(std::uint8_t* aData, std::uint32_t aLength) const;

  // The inverse of EncipherBuffer under the same tables; same contract, same exception.
  void DecipherBuffer(std::uint8_t* aData, std::uint32_t aLength) const;

  // Enciphers one block given as its two halves (aLeft first), replacing both in place.
  // Subkeys 0..15 in the rounds, then 16 into the right half and 17 into the left.
  // aLeft and aRight may not be the same object.
  void EncipherBlock(std::uint32_t& aLeft, std::uint32_t& aRight) const noexcept;

  // Deciphers one block: subkeys 17..2 in the rounds, then 1 into the right half and 0 into the
  // left. DecipherBlock undoes EncipherBlock under the same tables.
  void DecipherBlock(std::uint32_t& aLeft, std::uint32_t& aRight) const noexcept;

  // Read-only views of the tables, for checks that compare key schedules; never needed to cipher.
  const PArrayWords& PArray() const noexcept { return mPArray; }
  const SBoxWords& SBoxes() const noexcept { return mSBoxes; }

 private:
  std::uint32_t mPArray[18];      // subkeys P1..P18 of the published description
  std::uint32_t mSBoxes[4][256];  // substitution boxes S1..S4, box 1 first
};

#endif  // ZOLVANE_CIPHER_BLOWFISH_H
