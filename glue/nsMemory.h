// The glue's memory helpers over the host's allocator.
#ifndef ZOLVANE_GLUE_NSMEMORY_H
#define ZOLVANE_GLUE_NSMEMORY_H

#include "nsXPCOM.h"

class nsMemory {
 public:
  static void* Alloc(PRSize aSize) { return NS_Alloc(aSize); }
  static void* Realloc(void* aPtr, PRSize aSize) { return NS_Realloc(aPtr, aSize); }
  static void Free(void* aPtr) { NS_Free(aPtr); }

  // A new NS_Alloc block holding a copy of aSize bytes from aPtr, or null when memory is
  // short. The caller frees it with NS_Free.
  NS_COM_GLUE static void* Clone(const void* aPtr, PRSize aSize);
};

#endif  // ZOLVANE_GLUE_NSMEMORY_H
