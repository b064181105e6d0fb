// Basic types and declaration macros of the host platform, as a component of the
// Gecko 1.9 era sees them on Linux x86-64.
//
// The integer types come from the real NSPR (prtypes.h). PRBool is NSPR's PRIntn: a
// 32-bit int, not C++ bool, and it travels through interface slots as such.
#ifndef ZOLVANE_XPCOM_NSCORE_H
#define ZOLVANE_XPCOM_NSCORE_H

#include <prtypes.h>

#include <cstddef>

// Result of every interface operation but AddRef/Release. Failure is the top bit.
typedef PRUint32 nsresult;
// Reference counts. 32-bit everywhere but 32-bit Windows.
typedef PRUint32 nsrefcnt;

// Symbol visibility. A component exports NSGetModule alone; the host library exports
// its C functions; the glue compiled into a component stays private to it.
#define NS_EXPORT __attribute__((visibility("default")))
#define NS_HIDDEN __attribute__((visibility("hidden")))
#define NS_COM_GLUE NS_HIDDEN

// Interface methods are plain C++ virtual methods: on x86-64 the calling convention
// marker of the era expands to nothing, so `this` travels in rdi and the result in eax.
#define NS_IMETHOD virtual nsresult
#define NS_IMETHOD_(type) virtual type
#define NS_IMETHODIMP nsresult
#define NS_IMETHODIMP_(type) type
#define NS_FASTCALL

// Functions of the host library, imported by components with C linkage.
#define XPCOM_API(type) extern "C" NS_EXPORT type

#endif  // ZOLVANE_XPCOM_NSCORE_H
