// MD5 (RFC 1321): an incremental message digest over a caller-owned record.
//
// The state is a plain record worked on by four free functions. It holds no
// pointers and nothing to release, so it may live anywhere (in practice in
// automatic storage for one call) and a copy taken mid-message is a valid,
// independent snapshot that can be continued or finished on its own.
//
// Typical use:
//
//     Md5State st;
//     Md5Begin(&st);
//     Md5Add(&st, data, length);     // any number of times, any split
//     unsigned char digest[16];
//     Md5End(&st, digest);           // MD5("abc") = 90 01 50 98 ... 72
//
// Nothing here allocates, throws or reports an error. No function checks its
// pointers or counts against the caller's memory: every pointer must be valid
// for the bytes the contract names. All functions run in time that depends on
// the length only, never on the data (there are no data-dependent branches or
// table lookups), but MD5 itself offers no collision resistance; it is used
// here only where a fixed, compatible digest is wanted.
//
// A state is used by one thread at a time. The only data shared between
// calls are read-only constants.
#ifndef ZOLVANE_DIGEST_MD5_H
#define ZOLVANE_DIGEST_MD5_H

#include <cstdint>

// Md5State: the whole MD5 computation in progress.
//
// The number of bytes waiting in `pending` is not stored: it is always
// (bitCount[0] / 8) mod 64. Bytes of `pending` past that fill level are
// leftovers with no meaning and are never cleared.
struct Md5State {
  // Message length so far in bits, modulo 2^64: [0] is the low 32 bits,
  // [1] the high 32 bits.
  std::uint32_t bitCount[2];
  // The chaining words A, B, C, D of RFC 1321, in that order.
  std::uint32_t chain[4];
  // The bytes of the current, incomplete 64-byte block.
  unsigned char pending[64];
};

// Md5Begin: starts a new message.
//
// Sets bitCount to 0, 0 and chain to the RFC 1321 initial values. `pending`
// is left as it is (its bytes mean nothing at fill level 0). `state` must not
// be null. This is the only way to reuse a state for a new message.
void Md5Begin(Md5State* state);

// Md5Add: appends `count` bytes read from `data` to the message.
//
// A `count` of 0 or less does nothing at all: the state is left untouched
// and `data` is not read (it may then be null). Otherwise `data` must point
// at `count` readable bytes, at any alignment; it must not overlap `*state`.
// The bit count wraps modulo 2^64 without notice, as RFC 1321 provides.
//
// Whole 64-byte blocks of the caller's data are compressed where they lie;
// only a partial head and tail pass through `pending`.
void Md5Add(Md5State* state, const unsigned char* data, int count);

// Md5End: finishes the message and writes its 16-byte digest.
//
// Appends the RFC 1321 padding (0x80, then zeros up to 56 bytes mod 64) and
// the 8-byte little-endian bit count taken before the padding, then writes
// A, B, C, D to `digest`, each least significant byte first.
//
// The state is neither reset nor marked finished: afterwards it holds the
// message followed by its padding and length bytes. A further Md5Add extends
// that padded message, and a second Md5End gives the digest of the padded
// message (not the first digest again). Call Md5Begin to start over.
//
// `state` and `digest` must not be null; `digest` must have room for 16
// bytes and must not overlap `*state`.
void Md5End(Md5State* state, unsigned char digest[16]);

// Md5Compress: the RFC 1321 compression of one 64-byte block into `chain`.
//
// Internal to Md5Add; it changes neither bitCount nor pending. `block` must
// point at 64 readable bytes at any alignment; it may be state->pending.
void Md5Compress(Md5State* state, const unsigned char* block);

// Md5CompressWords: the same compression of the block whose sixteen
// little-endian words are words[0..15] (word i being bytes 4i..4i+3, least
// significant first). For callers that form a block's words themselves, as
// values: a one-block message built word by word in registers need not pass
// through bytes. Changes only state->chain; `words` must not overlap `*state`.
void Md5CompressWords(Md5State* state, const std::uint32_t words[16]);

#endif  // ZOLVANE_DIGEST_MD5_H
