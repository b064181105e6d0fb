/* Every entry a host can call on a 32-bit x86 component, called once as the compiler calls
 * it (16-byte aligned) and then through the skewing thunk (SkewedCall.h) with the stack 0, 4,
 * 8 and 12 bytes short of alignment: NSGetModule; the module's, the factory's (its
 * nsIGenericFactory and nsIClassInfo faces included) and IZolvaneTools's methods; the factory
 * constructor of the component's record. Each case's outcome (results, out-values, texts) at
 * every skew must equal the aligned one's.
 *
 * Written against the binary contract alone (vtable slots, IDs and the record's layout as
 * bytes), in C, so that the Windows test host and the i386 Linux one share it; each host
 * supplies its strings and its component manager through SkewHost. */
#ifndef ZOLVANE_TESTS_STACK_SKEWEDCASES_H
#define ZOLVANE_TESTS_STACK_SKEWEDCASES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SkewHost {
  /* Handed to NSGetModule and the module's methods: the host's component manager (which
   * should answer nsIComponentRegistrar, for RegisterSelf) and the library's file. */
  void* compMgr;
  void* location;
  /* A new host string (an nsACString) holding a copy of `length` bytes. */
  void* (*newString)(const char* bytes, uint32_t length);
  /* The bytes of a host string. */
  uint32_t (*bytesOf)(void* string, const char** data);
  void (*deleteString)(void* string);
  /* NS_Free of the host, for the blocks the component hands out. */
  void (*freeBlock)(void* block);
  /* Told the name of each case and skew before it runs ("IZolvaneTools::Fingerprint at skew
   * 4"), so that a fault can name it. */
  void (*calling)(const char* what);
} SkewHost;

/* Runs every case (after checking that the thunk skews as asked), prints a FAIL line naming
 * the case, the skew and both outcomes for each difference, and a summary line. getModule is
 * the library's NSGetModule. Returns the number of failures. */
int RunSkewedCases(const SkewHost* host, const void* getModule);

/* Whether this CPU has the SHA extensions with SSSE3 and SSE4.1, the component's SHA-1 fast
 * path (cpuid leaf 7 EBX bit 29, leaf 1 ECX bits 9 and 19). */
int SkewCpuHasShaExtensions(void);

#ifdef __cplusplus
}
#endif

#endif /* ZOLVANE_TESTS_STACK_SKEWEDCASES_H */
