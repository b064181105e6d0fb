// Basic types and declaration macros of the host platform, as a component of the
// Gecko 1.9 era sees them: Linux (x86-64 and i386) and 32-bit Windows.
//
// The integer types come from the real NSPR (prtypes.h). PRBool is NSPR's PRIntn: a
// 32-bit int, not C++ bool, and it travels through interface slots as such.
//
// How each macro expands, by target (the hosts' own headers of the era):
//
//   macro               32-bit Windows                     Linux
//   NS_IMETHOD_(T)      virtual T __stdcall                virtual T NS_DEFCALL (i386 only:
//                                                          regparm(0), cdecl)
//   NS_IMETHODIMP_(T)   T __stdcall                        T
//   NS_CALLBACK_(T, n)  T (__stdcall *n)                   T (*n)
//   NS_METHOD_(T)       T __stdcall (a callback's body)    T
//   NS_FASTCALL         __fastcall                         (nothing; glue-internal anyway)
//   NS_FROZENCALL       __cdecl                            (nothing)
//   NS_EXPORT           __declspec(dllexport)              default visibility
//   XPCOM_API(T)        extern "C" dllimport T __cdecl     extern "C" default visibility T
//   nsrefcnt            unsigned long (32 bits)            PRUint32
//
// On Windows every interface method, AddRef and Release included, is __stdcall: `this` is
// pushed first, the callee pops, the result is in EAX. Without the marker a MinGW member
// function would be thiscall (`this` in ECX) and the first call from a host would fault.
// The host's frozen functions, NSPR's and the module entry point are __cdecl; the entry
// point is exported under its plain name, which a __stdcall one (NSGetModule@12) is not.
#ifndef ZOLVANE_XPCOM_NSCORE_H
#define ZOLVANE_XPCOM_NSCORE_H

#include <prtypes.h>

#include <cstddef>

// Result of every interface operation but AddRef/Release. Failure is the top bit.
typedef PRUint32 nsresult;

#if defined(_WIN32)

// Reference counts: unsigned long on 32-bit Windows (4 bytes, returned in EAX like
// PRUint32; only C++ name mangling, which never crosses the boundary, tells them apart).
typedef unsigned long nsrefcnt;

#define NS_STDCALL __stdcall
#define NS_FROZENCALL __cdecl
// A DLL has no hidden visibility: nothing is exported but what says dllexport.
#define NS_EXPORT __declspec(dllexport)
#define NS_HIDDEN
#define NS_COM_GLUE NS_HIDDEN
#define NS_FASTCALL __fastcall

#define NS_IMETHOD virtual nsresult NS_STDCALL
#define NS_IMETHOD_(type) virtual type NS_STDCALL
#define NS_IMETHODIMP nsresult NS_STDCALL
#define NS_IMETHODIMP_(type) type NS_STDCALL

// Functions of the host library (xpcom.dll), imported by components with C linkage.
#define XPCOM_API(type) extern "C" __declspec(dllimport) type NS_FROZENCALL

#else  // Linux

// Reference counts. 32-bit everywhere but 32-bit Windows.
typedef PRUint32 nsrefcnt;

#define NS_STDCALL
#define NS_FROZENCALL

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

#endif

// ZOLVANE_HOST_ENTRY: on the declaration of every function of a component that a host can call
// (its interface methods, AddRef and Release included, NSGetModule, the factory constructor of
// its record). On the 32-bit x86 targets a host may call with the stack aligned only to 4
// bytes: the i386 System V ABI of the era promised no more, nor do 32-bit MSVC callers or the
// platform's own invoke stubs, while gcc assumes 16 on entry and keeps SSE values on the stack
// with aligned moves (the SHA-1 on the SHA extensions faults at its first spill). The mark
// makes the function realign the stack itself, so everything below it runs on 16 whatever the
// caller kept, the C++ runtime linked into the Windows DLL included (a flag such as
// -mincoming-stack-boundary=2 would reach only the code we compile, and there only the
// functions that need 16 themselves). GCC takes it as part of the function's type, so it goes
// where the convention markers are, on the declaration; the definition inherits it. On x86-64
// the ABI makes 16 mandatory and the mark is empty.
#if defined(__GNUC__) && defined(__i386__)
#define ZOLVANE_HOST_ENTRY __attribute__((force_align_arg_pointer))
#else
#define ZOLVANE_HOST_ENTRY
#endif

// Callbacks that the records hand the glue: the interface methods' convention.
#define NS_CALLBACK_(type, name) type(NS_STDCALL* name)
#define NS_METHOD_(type) type NS_STDCALL

#endif  // ZOLVANE_XPCOM_NSCORE_H
