// The host library's memory functions. Every block that crosses an interface (result
// texts, class IDs) comes from NS_Alloc and goes back through NS_Free.
#ifndef ZOLVANE_XPCOM_NSXPCOM_H
#define ZOLVANE_XPCOM_NSXPCOM_H

#include "nscore.h"

// A block of at least aSize bytes, or null when memory is short. Thread-safe.
XPCOM_API(void*) NS_Alloc(PRSize aSize);
// A null aPtr behaves like NS_Alloc; a size of 0 frees and returns null. On failure the
// old block is kept and null is returned. The first min(old, new) bytes are preserved.
XPCOM_API(void*) NS_Realloc(void* aPtr, PRSize aSize);
// Frees a block from NS_Alloc/NS_Realloc. Null does nothing.
XPCOM_API(void) NS_Free(void* aPtr);

#endif  // ZOLVANE_XPCOM_NSXPCOM_H
