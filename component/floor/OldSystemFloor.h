// Put before everything else (-include) in each object of the shipped component, and in no
// other object: binds the C library names that today's toolchain would take at versions newer
// than the oldest system the component is built to load on (cmake/ZolvaneFloor.cmake has the
// whole list of what sets that floor, with the compiler options that do the rest).
#ifndef ZOLVANE_COMPONENT_FLOOR_OLDSYSTEMFLOOR_H
#define ZOLVANE_COMPONENT_FLOOR_OLDSYSTEMFLOOR_H

#if defined(__x86_64__)
// glibc 2.14 gave memcpy a new x86-64 version that may copy in any order; the first one
// (2.2.5) copies like memmove. Every call of ours is to non-overlapping blocks, which both
// versions copy alike, so the older one serves. The i386 C library has one version (2.0).
__asm__(".symver memcpy, memcpy@GLIBC_2.2.5");
#endif

// libstdc++ skips atomic updates of its reference counts (the old string's, shared_ptr's)
// when the C library's __libc_single_threaded says no second thread was ever started; that
// variable is from glibc 2.32. Here it is renamed to one of ours that always says "threads
// may run": the counts are then updated atomically, as on every system before 2.32.
#ifdef __cplusplus
extern "C" {
#endif
// Defined (holding 0) in OldSystemFloor.cpp; hidden, so no host can see or change it.
__attribute__((visibility("hidden"))) extern char zolvane_libc_single_threaded;
#ifdef __cplusplus
}
#endif
#define __libc_single_threaded zolvane_libc_single_threaded

#endif  // ZOLVANE_COMPONENT_FLOOR_OLDSYSTEMFLOOR_H
