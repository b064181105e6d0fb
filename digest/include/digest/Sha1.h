// SHA-1 (FIPS 180-1): an incremental message digest as a small class.
//
// A SHA1 object is in one of three states, decided by two flags:
//
//   state     flags               input of >= 1 byte        TakeDigest
//   Open      both clear          taken; Failed once the     pads once, -> Finished,
//                                 length passes 2^64-1 bits  true
//   Finished  mFinished only      nothing taken; -> Failed   same words again, true
//   Failed    mFailed set         nothing taken; stays       false, `out` untouched
//
// Input of 0 bytes changes nothing in any state. Restart returns any state to
// a fresh Open one; it is the only way out of Failed. The constructor starts
// Open.
//
// Typical use:
//
//     SHA1 sha;
//     sha.AddBytes(data, length);      // any number of times, any split
//     unsigned int words[5];
//     if (sha.TakeDigest(words)) ...   // SHA1("abc"): words[0] == 0xA9993E36
//
// The digest comes out as five 32-bit words H0..H4 in the host's own form;
// writing each most significant byte first gives the 20 digest bytes in the
// order of FIPS 180-1.
//
// The object holds no pointers and owns nothing: it may live in automatic
// storage, and a copy taken mid-message is a valid, independent snapshot.
// Nothing here allocates or throws; failure is reported only through the
// result of TakeDigest. No operation checks its pointers or counts against
// the caller's memory. Running time depends on the length only, never on the
// data. One object is used by one thread at a time; objects on different
// threads share only the process-wide choice of compression (one atomic
// word, written when the first block is hashed), so they never interfere.
//
// Construction and Restart are cheap: they set 8 words and two flags and
// leave the 64 bytes of the block buffer as they are.
#ifndef ZOLVANE_DIGEST_SHA1_H
#define ZOLVANE_DIGEST_SHA1_H

#include <cstdint>

static_assert(sizeof(unsigned int) == 4, "TakeDigest hands out 32-bit words as unsigned int");

// kSha1InitialChain: H0..H4 before the first block of every message (FIPS 180-1
// section 7); Restart starts from these.
inline constexpr std::uint32_t kSha1InitialChain[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                       0x10325476, 0xC3D2E1F0};

class SHA1 {
 public:
  // Constructor: performs Restart; the object is Open and ready for input.
  SHA1();

  // Destructor: virtual so that an object may be destroyed through a pointer
  // to it; it does nothing else (it does not wipe the state).
  virtual ~SHA1();

  // Restart: sets H0..H4 to the FIPS 180-1 initial values, the bit count and
  // the block fill to 0, and both flags to false, whatever the state was.
  // The bytes of the block buffer are left as they are.
  void Restart();

  // TakeDigest: finishes the message (once) and copies H0..H4 to
  // out[0]..out[4].
  //
  // Returns false, and writes nothing to `out`, when the object is Failed.
  // Otherwise, the first call after input pads the message and hashes the
  // final block(s) (-> Finished); later calls return the same five words
  // without padding again. `out` must point at room for 5 words and must
  // not overlap the object.
  bool TakeDigest(unsigned int out[5]);

  // AddBytes: appends `count` bytes read from `data`; the core input in
  // which every other input form ends.
  //
  // A count of 0 returns at once and changes nothing in any state (`data`
  // may then be null). Otherwise `data` must point at `count` readable bytes
  // (any alignment, not overlapping the object):
  //  - Finished or Failed: no byte is taken, the object becomes Failed;
  //  - Open: the bytes are appended. If a byte carries the bit count to
  //    2^64 (both count words wrap to 0), that byte is still stored, a block
  //    it completes is still hashed, the object becomes Failed and the rest
  //    of this call's bytes are ignored.
  void AddBytes(const unsigned char* data, unsigned int count);

  // AddBytes: the same through a pointer to plain characters; every byte,
  // 0x80 and above included, is hashed unchanged.
  void AddBytes(const char* data, unsigned int count);

  // AddByte: AddBytes on this one byte (count 1).
  void AddByte(unsigned char byte);
  void AddByte(char byte);

  // Append(text): AddByte for each byte of the NUL-terminated `text` before
  // its terminator, which is never hashed. `text` must not be null.
  // Returns *this.
  SHA1& Append(const char* text);
  SHA1& Append(const unsigned char* text);

  // Append(byte): AddBytes on this one byte (count 1). A zero byte is hashed
  // like any other. Returns *this.
  SHA1& Append(char byte);
  SHA1& Append(unsigned char byte);

  // DigestOfSixteen: writes to digest[0..4] the digest H0..H4 (as TakeDigest
  // gives it) of the 16-byte message whose bytes are words[0..3], each most
  // significant byte first; the same five words an object fed those 16 bytes
  // would give. Such a message, its padding and its bit count are always one
  // block with the same last 48 bytes, so nothing of an object is kept and
  // only the message words are filled in. Uses the SHA extensions wherever
  // the objects do (the same process-wide choice), the portable compression
  // elsewhere. `digest` must not overlap `words`. Constant-time.
  static void DigestOfSixteen(const std::uint32_t words[4], std::uint32_t digest[5]);

 private:
#ifdef ZOLVANE_DIGEST_TESTING
  // Test seam, compiled in only by the test-only library zdigest_testing:
  // the digest tests read and preset the members below (for instance a bit
  // count just short of 2^64) through this one struct (digest/Sha1Testing.h).
  friend struct Sha1TestPeer;
#endif

  // HashBlock: compresses the 64 bytes of mBlock into mChain (FIPS 180-1,
  // through CompressBlock) and sets mBlockUsed to 0.
  void HashBlock();

  // CompressBlock: the compression behind HashBlock, on any 64 bytes (any
  // alignment) into `chain`; AddBytes uses it to hash whole blocks of the
  // caller's data where they lie instead of copying them into mBlock first.
  // On x86 it runs the SHA extensions when the CPU has them (checked once,
  // on the first block any object hashes) and
  // CompressPortable otherwise; both give the same chain.
  static void CompressBlock(std::uint32_t chain[5], const unsigned char* block);

  // CompressPortable: the same compression in plain C++ (80-word schedule in
  // automatic storage), for CPUs without the SHA extensions and other
  // architectures.
  static void CompressPortable(std::uint32_t chain[5], const unsigned char* block);

  // DigestOfSixteenPortable: DigestOfSixteen through CompressPortable.
  static void DigestOfSixteenPortable(const std::uint32_t words[4], std::uint32_t digest[5]);

  // PadFinal: appends 0x80, zeros and the 64-bit big-endian bit count, and
  // hashes the last one or two blocks.
  void PadFinal();

  // RotateLeft: `word` rotated left by `bits`, which must be 1..31
  // (zbytes::Rotl32 underneath).
  static unsigned int RotateLeft(int bits, unsigned int word);

  // The chaining words H0..H4 of FIPS 180-1.
  std::uint32_t mChain[5];
  // The message length in bits: low and high 32 bits.
  std::uint32_t mBitsLow;
  std::uint32_t mBitsHigh;
  // The current block; bytes past mBlockUsed have no meaning.
  unsigned char mBlock[64];
  // Bytes held in mBlock: 0..63 whenever no operation is running.
  std::int32_t mBlockUsed;
  // The final padding has been hashed and mChain holds the digest.
  bool mFinished;
  // The object refuses to give a digest until Restart.
  bool mFailed;
};

#endif  // ZOLVANE_DIGEST_SHA1_H
