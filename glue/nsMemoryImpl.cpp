#include "nsMemory.h"

#include <cstring>

void* nsMemory::Clone(const void* aPtr, PRSize aSize) {
  void* copy = NS_Alloc(aSize);
  if (copy && aSize) {
    std::memcpy(copy, aPtr, aSize);
  }
  return copy;
}
