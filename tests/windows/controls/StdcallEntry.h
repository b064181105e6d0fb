// Negative control, forced into every source of a control build of the component (-include):
// the module entry point declared __stdcall instead of __cdecl. MinGW then exports it as
// NSGetModule@12, a name a host's GetProcAddress(handle, "NSGetModule") does not find. The
// host's own C functions keep their __cdecl imports.
#include "nscore.h"

#undef NS_FROZENCALL
#undef XPCOM_API
#define NS_FROZENCALL __stdcall
#define XPCOM_API(type) extern "C" __declspec(dllimport) type __cdecl
