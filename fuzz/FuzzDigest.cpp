// MD5 and SHA-1 fed in pieces chosen by the input must give OpenSSL's one-shot digest.
// Input: byte 0 picks how the rest is cut; the rest is the message.
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digest/Md5.h"
#include "digest/Sha1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // Only the step modulo 97 matters, and a step that is a multiple of 97 would make every piece
  // empty: the loop would run until `piece` wrapped, billions of calls for one input. Steps
  // 1..96 give every residue once; since 97 is prime, each run of 97 pieces then holds every
  // length 0..96 exactly once, so there are at most len / 48 + 97 calls and every input costs
  // about the same per byte.
  const unsigned step = data[0] % 96u + 1u;
  const std::uint8_t* msg = data + 1;
  const std::size_t len = size - 1;

  Md5State md5;
  Md5Begin(&md5);
  class SHA1 sha;  // the tag: OpenSSL declares a function of the same name
  // Piece lengths walk 0, step, 2*step mod 97, ... so empty and block-straddling pieces
  // both occur.
  std::size_t at = 0;
  unsigned piece = 0;
  while (at < len) {
    std::size_t n = piece % 97u;
    if (n > len - at) {
      n = len - at;
    }
    Md5Add(&md5, msg + at, static_cast<int>(n));
    sha.AddBytes(msg + at, static_cast<unsigned>(n));
    at += n;
    piece += step;
  }
  unsigned char ours[16];
  Md5End(&md5, ours);
  unsigned char theirs[16];
  MD5(msg, len, theirs);
  if (std::memcmp(ours, theirs, 16) != 0) {
    std::abort();
  }

  unsigned words[5];
  if (!sha.TakeDigest(words)) {
    std::abort();
  }
  unsigned char sha_theirs[20];
  SHA1(msg, len, sha_theirs);
  for (int i = 0; i < 5; ++i) {
    const unsigned expect = (unsigned{sha_theirs[4 * i]} << 24) |
                            (unsigned{sha_theirs[4 * i + 1]} << 16) |
                            (unsigned{sha_theirs[4 * i + 2]} << 8) | sha_theirs[4 * i + 3];
    if (words[i] != expect) {
      std::abort();
    }
  }
  return 0;
}
