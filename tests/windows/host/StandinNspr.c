/* The host's nspr4.dll as far as a component imports it: the two atomics, __cdecl under
 * their plain names, returning the new value. */
#include <windows.h>

#include <stdint.h>

__declspec(dllexport) int32_t __cdecl PR_AtomicIncrement(int32_t* value) {
  return (int32_t)InterlockedIncrement((volatile LONG*)value);
}

__declspec(dllexport) int32_t __cdecl PR_AtomicDecrement(int32_t* value) {
  return (int32_t)InterlockedDecrement((volatile LONG*)value);
}
