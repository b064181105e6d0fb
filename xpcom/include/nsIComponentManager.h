// nsIComponentManager (the frozen 1.9 form).
#ifndef ZOLVANE_XPCOM_NSICOMPONENTMANAGER_H
#define ZOLVANE_XPCOM_NSICOMPONENTMANAGER_H

#include "nsISupports.h"

// {a88e5a60-205a-4bb1-94e1-2628daf51eae}
#define NS_ICOMPONENTMANAGER_IID                                                   \
  {                                                                                \
    0xa88e5a60, 0x205a, 0x4bb1, { 0x94, 0xe1, 0x26, 0x28, 0xda, 0xf5, 0x1e, 0xae } \
  }

// Gives out a class's factory object or a new instance, each by class ID or by contract ID.
// Separately built components call these methods by vtable position, so the declaration order is
// the binary contract: nsISupports fills slots 0 to 2, and a method inserted or moved here would
// send existing binaries to the wrong function.
class nsIComponentManager : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_ICOMPONENTMANAGER_IID;

  // Slot 3.
  NS_IMETHOD GetClassObject(REFNSCID aClass, REFNSIID aIID, void** aResult) = 0;
  // Slot 4.
  NS_IMETHOD GetClassObjectByContractID(const char* aContractID, REFNSIID aIID, void** aResult) = 0;
  // Slot 5.
  NS_IMETHOD CreateInstance(REFNSCID aClass, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult) = 0;
  // Slot 6.
  NS_IMETHOD CreateInstanceByContractID(const char* aContractID, nsISupports* aDelegate,
                                        REFNSIID aIID, void** aResult) = 0;

  // Must add no virtual function, or interfaces deriving from this one would start a slot too
  // late.
  NS_INTERFACE_PROTECTED_DTOR(nsIComponentManager)
};

#endif  // ZOLVANE_XPCOM_NSICOMPONENTMANAGER_H
