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

// Interface methods are plain C++ virtual methods. On 32-bit x86 with GCC the declarations
// carry the era's marker pinning the ordinary convention (every argument, `this` first, on the
// stack; the caller pops; the result in eax), so that code built with -mregparm or -mrtd still
// meets the host; on x86-64 it expands to nothing: `this` in rdi, the result in eax.
#if defined(__GNUC__) && defined(__i386__)
#define NS_DEFCALL __attribute__((regparm(0), cdecl))
#else
#define NS_DEFCALL
#endif
#define NS_IMETHOD virtual nsresult NS_DEFCALL
#define NS_IMETHOD_(type) virtual type NS_DEFCALL
#define NS_IMETHODIMP nsresult
#define NS_IMETHODIMP_(type) type
#define NS_FASTCALL

// Functions of the host library, imported by components with C linkage.
#define XPCOM_API(type) extern "C" NS_EXPORT type

#endif  // ZOLVANE_XPCOM_NSCORE_H
