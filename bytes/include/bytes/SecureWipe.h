// Wiping secrets: zeroing storage in a way the optimiser may not remove.
//
// A plain memset of a key copy just before it goes out of scope, or of an object in its
// destructor, is a dead store as far as the language is concerned, and optimisers (link-time
// ones included) drop it. SecureWipe's zeros are followed by an empty asm statement that takes
// the address and clobbers memory: the compiler must assume the asm reads every byte reachable
// from the pointer, so the zeros have to be in memory by then. The asm body is opaque even to
// link-time optimisation, and it emits no instruction.
//
//     char copy[57];
//     ...                                   // the copy holds key bytes
//     zbytes::SecureWipe(copy, sizeof copy);  // all 57 bytes are 0 in memory afterwards
//
// What it does not reach: copies the compiler made on its own (registers, spill slots of the
// caller's frame), and copies in other storage. Callers that keep secrets in their own frame
// wipe those named buffers; KeepStores serves objects that reset themselves to non-zero values.
#ifndef ZOLVANE_BYTES_SECUREWIPE_H
#define ZOLVANE_BYTES_SECUREWIPE_H

#include <cstddef>
#include <cstring>

namespace zbytes {

// KeepStores: makes every store to memory reachable from `p` made before this call count as
// observed, so none of them can be dropped as dead. Emits no instruction; `p` may be null.
[[gnu::always_inline]] inline void KeepStores(const void* p) noexcept {
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// SecureWipe: sets the `n` bytes at `p` to zero, and the zeros reach memory even when the
// storage is never read again. `p` must point at `n` writable bytes (any alignment); with
// `n` == 0 nothing is written and `p` may be null. Runs in time linear in `n`, independent of
// the contents.
inline void SecureWipe(void* p, std::size_t n) noexcept {
  if (n != 0) {
    std::memset(p, 0, n);
  }
  KeepStores(p);
}

}  // namespace zbytes

#endif  // ZOLVANE_BYTES_SECUREWIPE_H
