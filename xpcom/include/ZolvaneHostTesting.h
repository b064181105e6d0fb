// Test-only hooks of our host library (libxpcom.so). A real host has nothing like them;
// they exist so that tests of components and of the glue can watch and disturb the
// allocator that every cross-interface block goes through.
//
// Both hooks are process-wide and thread-safe (atomic). They see every block obtained
// through NS_Alloc and NS_Realloc, which includes the buffers of the host's own strings
// (NS_CString*): those are allocated through the same path, so a test can also make a
// string operation run out of memory.
#ifndef ZOLVANE_XPCOM_ZOLVANEHOSTTESTING_H
#define ZOLVANE_XPCOM_ZOLVANEHOSTTESTING_H

#include "nscore.h"

// Arms a one-shot allocation failure: the aCount-th allocation request from now on
// returns null (1 = the very next one), as if memory had run out; later requests succeed
// again. A request is a call of NS_Alloc, or of NS_Realloc with a non-zero size (a null
// pointer included); NS_Realloc(p, 0) and NS_Free are not requests. A failed NS_Realloc
// keeps the old block, as the allocator's contract says. aCount <= 0 disarms a pending
// failure. A new call replaces any failure still pending.
XPCOM_API(void) ZolvaneHost_FailAllocAfter(int aCount);

// The number of blocks from NS_Alloc/NS_Realloc not yet released through NS_Free or
// NS_Realloc(p, 0). Tests compare it before and after a piece of work to prove that
// nothing handed out through the allocator leaked (or was freed twice: the count would
// drop below its starting value).
XPCOM_API(long) ZolvaneHost_LiveAllocations(void);

#endif  // ZOLVANE_XPCOM_ZOLVANEHOSTTESTING_H
