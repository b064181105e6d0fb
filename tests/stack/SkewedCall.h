/* A call with the stack pointer deliberately off 16-byte alignment, for the 32-bit x86 hosts'
 * tests (the i386 Linux one in this folder, the Windows one in tests/windows/host/).
 *
 * gcc assumes the i386 ABI's 16 bytes at every call; the callers of the era kept 4 (the old
 * System V ABI, 32-bit MSVC code, the platform's invoke stubs). A compiler-built call cannot
 * show what such a caller does to a component, so these two functions are written in
 * assembly. */
#ifndef ZOLVANE_TESTS_STACK_SKEWEDCALL_H
#define ZOLVANE_TESTS_STACK_SKEWEDCALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SkewedCall: calls `function` with the `count` 32-bit words of `args` on the stack (args[0]
 * nearest the return address, as both cdecl and stdcall pass them), the stack pointer at the
 * call instruction `skew` bytes short of a multiple of 16 (skew 0, 4, 8 or 12: any other value
 * is taken modulo 16 and rounded down to a multiple of 4). Returns what the function left in eax.
 * Whether the callee or the caller pops the arguments makes no difference: the thunk restores
 * its own stack pointer from its frame. */
uint32_t SkewedCall(const void* function, const uint32_t* args, uint32_t count, uint32_t skew);

/* SkewedStackAtEntry: the stack pointer its caller left, as seen at its first instruction (it
 * points at the return address). Called through SkewedCall, (result + 4 + skew) is a multiple of
 * 16: the check that the thunk really skews. */
uint32_t SkewedStackAtEntry(void);

#ifdef __cplusplus
}
#endif

#endif /* ZOLVANE_TESTS_STACK_SKEWEDCALL_H */
