// nsIClassInfo (frozen) and the language constants of nsIProgrammingLanguage.
#ifndef ZOLVANE_XPCOM_NSICLASSINFO_H
#define ZOLVANE_XPCOM_NSICLASSINFO_H

#include "nsISupports.h"

// {986c11d0-f340-11d4-9075-0010a4e73d9a}
#define NS_ICLASSINFO_IID                                                          \
  {                                                                                \
    0x986c11d0, 0xf340, 0x11d4, { 0x90, 0x75, 0x00, 0x10, 0xa4, 0xe7, 0x3d, 0x9a } \
  }
// {ea604e90-40ba-11d5-90bb-0010a4e73d9a}
#define NS_IPROGRAMMINGLANGUAGE_IID                                                \
  {                                                                                \
    0xea604e90, 0x40ba, 0x11d5, { 0x90, 0xbb, 0x00, 0x10, 0xa4, 0xe7, 0x3d, 0x9a } \
  }

// nsIProgrammingLanguage has no methods, only these values.
namespace nsIProgrammingLanguage {
// clang-format off
constexpr PRUint32 UNKNOWN     = 0;
constexpr PRUint32 CPLUSPLUS   = 1;
constexpr PRUint32 JAVASCRIPT  = 2;
constexpr PRUint32 PYTHON      = 3;
constexpr PRUint32 PERL        = 4;
constexpr PRUint32 JAVA        = 5;
constexpr PRUint32 ZX81_BASIC  = 6;
constexpr PRUint32 JAVASCRIPT2 = 7;
constexpr PRUint32 RUBY        = 8;
constexpr PRUint32 PHP         = 9;
constexpr PRUint32 TCL         = 10;
constexpr PRUint32 MAX         = 10;
// clang-format on
}  // namespace nsIProgrammingLanguage

class nsIClassInfo : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_ICLASSINFO_IID;

  // Flag bits of GetFlags (and of nsModuleComponentInfo::mFlags).
  // clang-format off
  static constexpr PRUint32 SINGLETON        = 0x1;
  static constexpr PRUint32 THREADSAFE       = 0x2;
  static constexpr PRUint32 MAIN_THREAD_ONLY = 0x4;
  static constexpr PRUint32 DOM_OBJECT       = 0x8;
  static constexpr PRUint32 PLUGIN_OBJECT    = 0x10;
  static constexpr PRUint32 EAGER_CLASSINFO  = 0x20;
  static constexpr PRUint32 CONTENT_NODE     = 0x40;
  static constexpr PRUint32 RESERVED         = 0x80000000u;
  // clang-format on

  // Slot 3. nsISupports is implied. No list: *aCount = 0, *aArray = null, NS_OK.
  // Otherwise the array and each ID in it are separate NS_Alloc blocks of the caller's.
  NS_IMETHOD GetInterfaces(PRUint32* aCount, nsIID*** aArray) = 0;
  // Slot 4.
  NS_IMETHOD GetHelperForLanguage(PRUint32 aLanguage, nsISupports** aHelper) = 0;
  // Slots 5..7: NS_Alloc'd copies (or null) that the caller frees with NS_Free.
  NS_IMETHOD GetContractID(char** aContractID) = 0;
  NS_IMETHOD GetClassDescription(char** aDescription) = 0;
  NS_IMETHOD GetClassID(nsCID** aClassID) = 0;
  // Slot 8. One of nsIProgrammingLanguage's values.
  NS_IMETHOD GetImplementationLanguage(PRUint32* aLanguage) = 0;
  // Slot 9.
  NS_IMETHOD GetFlags(PRUint32* aFlags) = 0;
  // Slot 10. Writes the class ID in place; NS_ERROR_NOT_AVAILABLE when there is none.
  NS_IMETHOD GetClassIDNoAlloc(nsCID* aClassIDNoAlloc) = 0;

  NS_INTERFACE_PROTECTED_DTOR(nsIClassInfo)
};

#endif  // ZOLVANE_XPCOM_NSICLASSINFO_H
