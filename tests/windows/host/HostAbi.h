/* The binary contract between a 32-bit Windows host of the Gecko 1.9 era and a component,
 * written out from the host's side with nothing of the component's own headers: an object is
 * a pointer to its vtable, a vtable a struct of __stdcall function pointers in slot order,
 * `this` passed first. The host's C functions (xpcom.dll, nspr4.dll) and NSGetModule are
 * __cdecl. A mistake in the component's declarations therefore shows here as a wrong result
 * or a fault, not as two sides agreeing with themselves. */
#ifndef ZOLVANE_WINHOST_HOSTABI_H
#define ZOLVANE_WINHOST_HOSTABI_H

#include <stdint.h>

typedef uint32_t nsresult;
typedef unsigned long nsrefcnt;
typedef int32_t PRBool;

#define HOST_NS_OK 0x00000000u
#define HOST_NS_ERROR_NOT_IMPLEMENTED 0x80004001u
#define HOST_NS_NOINTERFACE 0x80004002u
#define HOST_NS_ERROR_INVALID_POINTER 0x80004003u
#define HOST_NS_ERROR_INVALID_ARG 0x80070057u
#define HOST_NS_ERROR_NO_AGGREGATION 0x80040110u
#define HOST_NS_ERROR_FACTORY_NOT_REGISTERED 0x80040154u

typedef struct HostID {
  uint32_t m0;
  uint16_t m1;
  uint16_t m2;
  uint8_t m3[8];
} HostID;

/* The host's string object, as its xpcom.dll lays it out (16 bytes, the 1.9.0 container
 * size on 32-bit); a component only ever passes a pointer to it back to xpcom.dll. */
typedef struct HostCString {
  char* data;
  uint32_t length;
  uint32_t flags;
  void* reserved;
} HostCString;

/* nsISupports, slots 0-2. */
typedef struct SupportsVtbl {
  nsresult(__stdcall* QueryInterface)(void* self, const HostID* iid, void** result);
  nsrefcnt(__stdcall* AddRef)(void* self);
  nsrefcnt(__stdcall* Release)(void* self);
} SupportsVtbl;

/* nsIComponentRegistrar, slots 3-14; the host's component manager answers it, and a
 * component's generic module registers its factories through it. */
typedef struct RegistrarVtbl {
  SupportsVtbl base;
  nsresult(__stdcall* AutoRegister)(void* self, void* spec);
  nsresult(__stdcall* AutoUnregister)(void* self, void* spec);
  nsresult(__stdcall* RegisterFactory)(void* self, const HostID* cid, const char* className,
                                       const char* contractID, void* factory);
  nsresult(__stdcall* UnregisterFactory)(void* self, const HostID* cid, void* factory);
  nsresult(__stdcall* RegisterFactoryLocation)(void* self, const HostID* cid,
                                               const char* className, const char* contractID,
                                               void* file, const char* loaderStr,
                                               const char* type);
  nsresult(__stdcall* UnregisterFactoryLocation)(void* self, const HostID* cid, void* file);
  nsresult(__stdcall* IsCIDRegistered)(void* self, const HostID* cid, PRBool* result);
  nsresult(__stdcall* IsContractIDRegistered)(void* self, const char* contractID,
                                              PRBool* result);
  nsresult(__stdcall* EnumerateCIDs)(void* self, void** result);
  nsresult(__stdcall* EnumerateContractIDs)(void* self, void** result);
  nsresult(__stdcall* CIDToContractID)(void* self, const HostID* cid, char** result);
  nsresult(__stdcall* ContractIDToCID)(void* self, const char* contractID, HostID** result);
} RegistrarVtbl;

/* nsIModule, slots 3-6. */
typedef struct ModuleVtbl {
  SupportsVtbl base;
  nsresult(__stdcall* GetClassObject)(void* self, void* compMgr, const HostID* cid,
                                      const HostID* iid, void** result);
  nsresult(__stdcall* RegisterSelf)(void* self, void* compMgr, void* location,
                                    const char* loaderStr, const char* type);
  nsresult(__stdcall* UnregisterSelf)(void* self, void* compMgr, void* location,
                                      const char* loaderStr);
  nsresult(__stdcall* CanUnload)(void* self, void* compMgr, PRBool* result);
} ModuleVtbl;

/* nsIFactory, slots 3-4. */
typedef struct FactoryVtbl {
  SupportsVtbl base;
  nsresult(__stdcall* CreateInstance)(void* self, void* outer, const HostID* iid, void** result);
  nsresult(__stdcall* LockFactory)(void* self, PRBool lock);
} FactoryVtbl;

/* IZolvaneTools, slots 3-6. */
typedef struct ToolsVtbl {
  SupportsVtbl base;
  nsresult(__stdcall* Fingerprint)(void* self, const HostCString* text, char** result);
  nsresult(__stdcall* SetKey)(void* self, const HostCString* key, PRBool* result);
  nsresult(__stdcall* Encrypt)(void* self, const HostCString* text, char** result);
  nsresult(__stdcall* Decrypt)(void* self, const char* hex, HostCString* result);
} ToolsVtbl;

typedef struct HostObject {
  const void* vtbl;
} HostObject;

typedef nsresult(__cdecl* HostGetModuleProc)(void* compMgr, void* location, void** result);

#endif /* ZOLVANE_WINHOST_HOSTABI_H */
