// Test seams of the digest library, for its tests and benchmarks only.
//
// Available only through the test-only target zdigest_testing, which builds the digest sources
// with ZOLVANE_DIGEST_TESTING defined: that makes Sha1TestPeer a friend of SHA1 and defines
// Sha1UseHardware. The product library zdigest has neither, and its callers see only the
// product interface of digest/Md5.h and digest/Sha1.h.
#ifndef ZOLVANE_DIGEST_SHA1TESTING_H
#define ZOLVANE_DIGEST_SHA1TESTING_H

#ifndef ZOLVANE_DIGEST_TESTING
#error "digest/Sha1Testing.h needs the test-only target zdigest_testing"
#endif

#include <cstdint>
#include <cstring>

#include "digest/Sha1.h"

namespace zdigest {

// Sha1UseHardware: with `wanted` true, every SHA1 object from now on compresses with the SHA
// extensions if this CPU has them (which is what the class picks by itself on its first block);
// with `wanted` false, with the portable compression. Returns whether the SHA extensions are in
// use afterwards: false whenever `wanted` is false, the CPU lacks them, or the build is not for
// x86.
//
// Objects in the middle of a message may be switched over: the chain is the same either way.
// Safe to call while other threads hash (the choice is one atomic word), though the tests call
// it only between tests.
bool Sha1UseHardware(bool wanted);

}  // namespace zdigest

// Sha1TestPeer: reads the whole state of a SHA1 object and presets parts of it. The class is
// named with its tag, so that this header also works beside OpenSSL's function SHA1.
struct Sha1TestPeer {
  struct Snapshot {
    std::uint32_t chain[5];
    std::uint32_t bitsLow;
    std::uint32_t bitsHigh;
    unsigned char block[64];
    std::int32_t blockUsed;
    bool finished;
    bool failed;

    bool operator==(const Snapshot& o) const {
      return std::memcmp(chain, o.chain, sizeof chain) == 0 && bitsLow == o.bitsLow &&
             bitsHigh == o.bitsHigh && std::memcmp(block, o.block, sizeof block) == 0 &&
             blockUsed == o.blockUsed && finished == o.finished && failed == o.failed;
    }
  };

  static Snapshot Read(const class SHA1& s) {
    Snapshot snap;
    std::memcpy(snap.chain, s.mChain, sizeof snap.chain);
    snap.bitsLow = s.mBitsLow;
    snap.bitsHigh = s.mBitsHigh;
    std::memcpy(snap.block, s.mBlock, sizeof snap.block);
    snap.blockUsed = s.mBlockUsed;
    snap.finished = s.mFinished;
    snap.failed = s.mFailed;
    return snap;
  }

  // The constructor leaves the block bytes as it finds them; tests that compare whole objects
  // give them known contents first.
  static void FillBlock(class SHA1& s, unsigned char value) {
    std::memset(s.mBlock, value, sizeof s.mBlock);
  }

  // Presets the message length in bits, for instance just short of 2^64.
  static void SetBitCount(class SHA1& s, std::uint32_t high, std::uint32_t low) {
    s.mBitsHigh = high;
    s.mBitsLow = low;
  }
};

#endif  // ZOLVANE_DIGEST_SHA1TESTING_H
