/* The host's xpcom.dll as far as a component imports it: NS_Alloc, NS_Free and the two
 * frozen string accessors, __cdecl under their plain names, over the host's own string
 * object. It counts live NS_Alloc blocks and can refuse allocations, for the test host. */
#include <stdlib.h>
#include <string.h>

#include "HostAbi.h"

static long gLiveBlocks;
static long gRefuseAfter = -1; /* allocations still granted before one is refused; -1: all */

__declspec(dllexport) void* __cdecl NS_Alloc(size_t size) {
  if (gRefuseAfter == 0) {
    gRefuseAfter = -1;
    return NULL;
  }
  if (gRefuseAfter > 0) {
    --gRefuseAfter;
  }
  void* block = malloc(size ? size : 1);
  if (block) {
    ++gLiveBlocks;
  }
  return block;
}

__declspec(dllexport) void __cdecl NS_Free(void* block) {
  if (block) {
    --gLiveBlocks;
    free(block);
  }
}

__declspec(dllexport) uint32_t __cdecl NS_CStringGetData(const HostCString* str,
                                                         const char** data, PRBool* terminated) {
  *data = str->data ? str->data : "";
  if (terminated) {
    *terminated = 1;
  }
  return str->length;
}

__declspec(dllexport) nsresult __cdecl NS_CStringSetData(HostCString* str, const char* data,
                                                         uint32_t length) {
  if (!data) {
    length = 0;
  } else if (length == UINT32_MAX) {
    length = (uint32_t)strlen(data);
  }
  char* copy = (char*)malloc((size_t)length + 1);
  if (!copy) {
    return 0x8007000Eu; /* out of memory */
  }
  if (length) {
    memcpy(copy, data, length);
  }
  copy[length] = '\0';
  free(str->data);
  str->data = copy;
  str->length = length;
  return HOST_NS_OK;
}

/* For the test host only. */
__declspec(dllexport) long __cdecl StandinLiveBlocks(void) { return gLiveBlocks; }
__declspec(dllexport) void __cdecl StandinRefuseAllocation(long granted) {
  gRefuseAfter = granted;
}
