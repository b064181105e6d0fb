// nsIModule (frozen): what NSGetModule hands the host.
#ifndef ZOLVANE_XPCOM_NSIMODULE_H
#define ZOLVANE_XPCOM_NSIMODULE_H

#include "nsIFile.h"
#include "nsISupports.h"

class nsIComponentManager;

// {7392d032-5371-11d3-994e-00805fd26fee}
#define NS_IMODULE_IID                                                             \
  {                                                                                \
    0x7392d032, 0x5371, 0x11d3, { 0x99, 0x4e, 0x00, 0x80, 0x5f, 0xd2, 0x6f, 0xee } \
  }

class nsIModule : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IMODULE_IID;

  // Slot 3. Hands out a class object (a factory) for aClass, queried for aIID.
  NS_IMETHOD GetClassObject(nsIComponentManager* aCompMgr, REFNSCID aClass, REFNSIID aIID,
                            void** aResult) = 0;
  // Slot 4. Registers the module's components with the host.
  NS_IMETHOD RegisterSelf(nsIComponentManager* aCompMgr, nsIFile* aLocation, const char* aLoaderStr,
                          const char* aType) = 0;
  // Slot 5.
  NS_IMETHOD UnregisterSelf(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                            const char* aLoaderStr) = 0;
  // Slot 6. *aResult receives whether the library may be unloaded.
  NS_IMETHOD CanUnload(nsIComponentManager* aCompMgr, PRBool* aResult) = 0;

  NS_INTERFACE_PROTECTED_DTOR(nsIModule)
};

// The one export of a component library: `NSGetModule`, under that plain name, __cdecl
// on Windows (the host looks it up with GetProcAddress and calls it with three pointers).
typedef nsresult(NS_FROZENCALL* nsGetModuleProc)(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                                 nsIModule** aResult);

#endif  // ZOLVANE_XPCOM_NSIMODULE_H
