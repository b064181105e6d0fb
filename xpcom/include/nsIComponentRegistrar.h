// nsIComponentRegistrar (frozen).
#ifndef ZOLVANE_XPCOM_NSICOMPONENTREGISTRAR_H
#define ZOLVANE_XPCOM_NSICOMPONENTREGISTRAR_H

#include "nsIFactory.h"
#include "nsIFile.h"
#include "nsISupports.h"

// {2417cbfe-65ad-48a6-b4b6-eb84db174392}
#define NS_ICOMPONENTREGISTRAR_IID                                                 \
  {                                                                                \
    0x2417cbfe, 0x65ad, 0x48a6, { 0xb4, 0xb6, 0xeb, 0x84, 0xdb, 0x17, 0x43, 0x92 } \
  }

// Records which classes exist, under which contract IDs, and whether each comes from a live
// factory or from a library file; it also answers lookups between the two kinds of ID. Calls go by
// vtable position, so new methods cannot be inserted between the existing ones: slot 7 is read at
// byte 56 with 8-byte pointers.
class nsIComponentRegistrar : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_ICOMPONENTREGISTRAR_IID;

  NS_IMETHOD AutoRegister(nsIFile* aSpec) = 0;    // slot 3
  NS_IMETHOD AutoUnregister(nsIFile* aSpec) = 0;  // slot 4
  NS_IMETHOD RegisterFactory(REFNSCID aClass, const char* aClassName, const char* aContractID,
                             nsIFactory* aFactory) = 0;                     // slot 5
  NS_IMETHOD UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) = 0;  // slot 6
  // Ties the class to a file rather than to a factory object, so a library can register at load
  // time and have its factory made on first use.
  NS_IMETHOD RegisterFactoryLocation(REFNSCID aClass, const char* aClassName,
                                     const char* aContractID, nsIFile* aFile,
                                     const char* aLoaderStr, const char* aType) = 0;  // slot 7
  NS_IMETHOD UnregisterFactoryLocation(REFNSCID aClass, nsIFile* aFile) = 0;          // slot 8
  // The nsresult tells whether the call worked and *aResult holds the answer, so NS_SUCCEEDED
  // alone does not mean the class is registered.
  NS_IMETHOD IsCIDRegistered(REFNSCID aClass, PRBool* aResult) = 0;                   // slot 9
  NS_IMETHOD IsContractIDRegistered(const char* aContractID, PRBool* aResult) = 0;    // slot 10
  // nsISimpleEnumerator is only forward-declared, which is enough for this pointer but not for
  // calling it.
  NS_IMETHOD EnumerateCIDs(nsISimpleEnumerator** aResult) = 0;                        // slot 11
  NS_IMETHOD EnumerateContractIDs(nsISimpleEnumerator** aResult) = 0;                 // slot 12
  NS_IMETHOD CIDToContractID(REFNSCID aClass, char** aResult) = 0;                    // slot 13
  // Slot 14. *aResult is an NS_Alloc'd copy of the class ID, the caller's to free.
  NS_IMETHOD ContractIDToCID(const char* aContractID, nsCID** aResult) = 0;

  NS_INTERFACE_PROTECTED_DTOR(nsIComponentRegistrar)
};

#endif  // ZOLVANE_XPCOM_NSICOMPONENTREGISTRAR_H
