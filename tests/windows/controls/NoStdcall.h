// Negative control, forced into every source of a control build of the component (-include):
// the interface methods without their __stdcall marker, as a MinGW build would declare them
// without the platform headers' Windows branch. MinGW then makes them thiscall (`this` in
// ECX), and a host calling through __stdcall slots faults at its first vtable call.
#include "nscore.h"

#undef NS_IMETHOD
#undef NS_IMETHOD_
#undef NS_IMETHODIMP
#undef NS_IMETHODIMP_
#define NS_IMETHOD virtual nsresult
#define NS_IMETHOD_(type) virtual type
#define NS_IMETHODIMP nsresult
#define NS_IMETHODIMP_(type) type
