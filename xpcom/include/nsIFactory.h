// nsIFactory (frozen): makes instances of one class.
#ifndef ZOLVANE_XPCOM_NSIFACTORY_H
#define ZOLVANE_XPCOM_NSIFACTORY_H

#include "nsISupports.h"

// {00000001-0000-0000-c000-000000000046}
#define NS_IFACTORY_IID                                                            \
  {                                                                                \
    0x00000001, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } \
  }

class nsIFactory : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IFACTORY_IID;

  // Slot 3. aOuter is the aggregating object, null when there is none.
  NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) = 0;
  // Slot 4.
  NS_IMETHOD LockFactory(PRBool aLock) = 0;

  NS_INTERFACE_PROTECTED_DTOR(nsIFactory)
};

#endif  // ZOLVANE_XPCOM_NSIFACTORY_H
