// nsISupports: the root of every interface.
//
// Interfaces are classes of pure virtual methods in a fixed slot order, with no data
// and no virtual destructor (which would add two slots and shift every later one).
// The destructor is protected so that nothing deletes through an interface pointer.
#ifndef ZOLVANE_XPCOM_NSISUPPORTS_H
#define ZOLVANE_XPCOM_NSISUPPORTS_H

#include "nsError.h"
#include "nsID.h"
#include "nscore.h"

// {00000000-0000-0000-c000-000000000046}
#define NS_ISUPPORTS_IID                                                           \
  {                                                                                \
    0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } \
  }

// Interfaces are never deleted through their own pointers: the object's Release
// does that. Each interface therefore keeps its destructor protected and non-virtual.
#define NS_INTERFACE_PROTECTED_DTOR(T) \
 protected:                            \
  T() = default;                       \
  T(const T&) = default;               \
  T& operator=(const T&) = default;    \
  ~T() = default;

class nsISupports {
 public:
  static constexpr nsIID kIID = NS_ISUPPORTS_IID;

  // Slot 0. On success stores an AddRef'd pointer of the asked type and returns NS_OK;
  // otherwise stores null and returns NS_NOINTERFACE.
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) = 0;
  // Slot 1. Returns the new count.
  NS_IMETHOD_(nsrefcnt) AddRef() = 0;
  // Slot 2. Returns the new count; 0 means the object is gone.
  NS_IMETHOD_(nsrefcnt) Release() = 0;

  NS_INTERFACE_PROTECTED_DTOR(nsISupports)
};

#endif  // ZOLVANE_XPCOM_NSISUPPORTS_H
