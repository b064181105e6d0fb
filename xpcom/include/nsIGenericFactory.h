// The module and component records through which a component describes itself, and
// nsIGenericFactory, the factory the glue builds from one record.
//
// The records are the binary contract between a component and the glue compiled into
// it; their layouts are those of the 1.9 era (checked below for 64-bit and 32-bit targets).
#ifndef ZOLVANE_XPCOM_NSIGENERICFACTORY_H
#define ZOLVANE_XPCOM_NSIGENERICFACTORY_H

#include "nsIClassInfo.h"
#include "nsIComponentManager.h"
#include "nsIFactory.h"
#include "nsIFile.h"
#include "nsIModule.h"

#include <cstddef>

struct nsModuleComponentInfo;

// Callbacks of the records: function pointers in the interface methods' convention
// (__stdcall on Windows, plain elsewhere; only this component's own glue calls them). The
// module constructor and destructor are __cdecl everywhere, like the host's C functions.
typedef NS_CALLBACK_(nsresult, NSConstructorProcPtr)(nsISupports* aOuter, REFNSIID aIID,
                                                     void** aResult);
typedef NS_CALLBACK_(nsresult, NSRegisterSelfProcPtr)(nsIComponentManager* aCompMgr, nsIFile* aPath,
                                                      const char* aLoaderStr, const char* aType,
                                                      const nsModuleComponentInfo* aInfo);
typedef NS_CALLBACK_(nsresult, NSUnregisterSelfProcPtr)(nsIComponentManager* aCompMgr,
                                                        nsIFile* aPath, const char* aLoaderStr,
                                                        const nsModuleComponentInfo* aInfo);
typedef NS_CALLBACK_(nsresult, NSFactoryDestructorProcPtr)();
typedef NS_CALLBACK_(nsresult, NSGetInterfacesProcPtr)(PRUint32* aCountp, nsIID*** aArray);
typedef NS_CALLBACK_(nsresult, NSGetLanguageHelperProcPtr)(PRUint32 aLanguage,
                                                           nsISupports** aHelper);
typedef nsresult(NS_FROZENCALL* nsModuleConstructorProc)(nsIModule* aSelf);
typedef void(NS_FROZENCALL* nsModuleDestructorProc)(nsIModule* aSelf);

// One component of a module: eleven fields, 96 bytes (56 on 32-bit targets).
struct nsModuleComponentInfo {
  const char* mDescription;
  nsCID mCID;  // held in the row itself
  const char* mContractID;
  NSConstructorProcPtr mConstructor;
  NSRegisterSelfProcPtr mRegisterSelfProc;
  NSUnregisterSelfProcPtr mUnregisterSelfProc;
  NSFactoryDestructorProcPtr mFactoryDestructor;
  NSGetInterfacesProcPtr mGetInterfacesProc;
  NSGetLanguageHelperProcPtr mGetLanguageHelperProc;
  nsIClassInfo** mClassInfoGlobal;
  PRUint32 mFlags;
};

// The layout version a 1.9 module record declares ("1.5" layout; the 1.9 glue never
// checks it).
constexpr PRUint32 NS_MODULEINFO_VERSION = 0x00015000;

// The module: six fields, 48 bytes. The glue keeps pointers into it and into the
// component array, so both must outlive the module object (they are static data).
struct nsModuleInfo {
  PRUint32 mVersion;
  const char* mModuleName;
  const nsModuleComponentInfo* mComponents;
  PRUint32 mCount;
  nsModuleConstructorProc mCtor;
  nsModuleDestructorProc mDtor;
};

// The records' layout as a 1.9 host reads it: every field a pointer or a 32-bit word, the CID
// 16 bytes by value with 4-byte alignment, so the 32-bit layout is one for MSVC, MinGW and
// g++ -m32, and the 64-bit one pads each pointer to 8.
// clang-format off
#if defined(__LP64__) || defined(_WIN64)
static_assert(sizeof(nsModuleComponentInfo) == 96, "nsModuleComponentInfo is 96 bytes");
static_assert(offsetof(nsModuleComponentInfo, mDescription)           ==  0, "layout");
static_assert(offsetof(nsModuleComponentInfo, mCID)                   ==  8, "layout");
static_assert(offsetof(nsModuleComponentInfo, mContractID)            == 24, "layout");
static_assert(offsetof(nsModuleComponentInfo, mConstructor)           == 32, "layout");
static_assert(offsetof(nsModuleComponentInfo, mRegisterSelfProc)      == 40, "layout");
static_assert(offsetof(nsModuleComponentInfo, mUnregisterSelfProc)    == 48, "layout");
static_assert(offsetof(nsModuleComponentInfo, mFactoryDestructor)     == 56, "layout");
static_assert(offsetof(nsModuleComponentInfo, mGetInterfacesProc)     == 64, "layout");
static_assert(offsetof(nsModuleComponentInfo, mGetLanguageHelperProc) == 72, "layout");
static_assert(offsetof(nsModuleComponentInfo, mClassInfoGlobal)       == 80, "layout");
static_assert(offsetof(nsModuleComponentInfo, mFlags)                 == 88, "layout");
static_assert(sizeof(nsModuleInfo) == 48, "nsModuleInfo is 48 bytes");
static_assert(offsetof(nsModuleInfo, mVersion)    ==  0, "layout");
static_assert(offsetof(nsModuleInfo, mModuleName) ==  8, "layout");
static_assert(offsetof(nsModuleInfo, mComponents) == 16, "layout");
static_assert(offsetof(nsModuleInfo, mCount)      == 24, "layout");
static_assert(offsetof(nsModuleInfo, mCtor)       == 32, "layout");
static_assert(offsetof(nsModuleInfo, mDtor)       == 40, "layout");
#else
static_assert(sizeof(nsModuleComponentInfo) == 56, "nsModuleComponentInfo is 56 bytes");
static_assert(offsetof(nsModuleComponentInfo, mDescription)           ==  0, "layout");
static_assert(offsetof(nsModuleComponentInfo, mCID)                   ==  4, "layout");
static_assert(offsetof(nsModuleComponentInfo, mContractID)            == 20, "layout");
static_assert(offsetof(nsModuleComponentInfo, mConstructor)           == 24, "layout");
static_assert(offsetof(nsModuleComponentInfo, mRegisterSelfProc)      == 28, "layout");
static_assert(offsetof(nsModuleComponentInfo, mUnregisterSelfProc)    == 32, "layout");
static_assert(offsetof(nsModuleComponentInfo, mFactoryDestructor)     == 36, "layout");
static_assert(offsetof(nsModuleComponentInfo, mGetInterfacesProc)     == 40, "layout");
static_assert(offsetof(nsModuleComponentInfo, mGetLanguageHelperProc) == 44, "layout");
static_assert(offsetof(nsModuleComponentInfo, mClassInfoGlobal)       == 48, "layout");
static_assert(offsetof(nsModuleComponentInfo, mFlags)                 == 52, "layout");
static_assert(sizeof(nsModuleInfo) == 24, "nsModuleInfo is 24 bytes");
static_assert(offsetof(nsModuleInfo, mVersion)    ==  0, "layout");
static_assert(offsetof(nsModuleInfo, mModuleName) ==  4, "layout");
static_assert(offsetof(nsModuleInfo, mComponents) ==  8, "layout");
static_assert(offsetof(nsModuleInfo, mCount)      == 12, "layout");
static_assert(offsetof(nsModuleInfo, mCtor)       == 16, "layout");
static_assert(offsetof(nsModuleInfo, mDtor)       == 20, "layout");
#endif
// clang-format on

// {3bc97f00-ccdf-11d2-bab8-b548654461fc}
#define NS_IGENERICFACTORY_IID                                                     \
  {                                                                                \
    0x3bc97f00, 0xccdf, 0x11d2, { 0xba, 0xb8, 0xb5, 0x48, 0x65, 0x44, 0x61, 0xfc } \
  }
// {3bc97f01-ccdf-11d2-bab8-b548654461fc}, contract "@mozilla.org/generic-factory;1"
#define NS_GENERICFACTORY_CID                                                      \
  {                                                                                \
    0x3bc97f01, 0xccdf, 0x11d2, { 0xba, 0xb8, 0xb5, 0x48, 0x65, 0x44, 0x61, 0xfc } \
  }

// Glue-private: only the component's own glue calls it; the host can only QI for it.
class nsIGenericFactory : public nsIFactory {
 public:
  static constexpr nsIID kIID = NS_IGENERICFACTORY_IID;

  NS_IMETHOD SetComponentInfo(const nsModuleComponentInfo* aInfo) = 0;    // slot 5
  NS_IMETHOD GetComponentInfo(const nsModuleComponentInfo** aInfop) = 0;  // slot 6

  NS_INTERFACE_PROTECTED_DTOR(nsIGenericFactory)
};

// Glue functions, compiled into each component with hidden visibility.

// Makes a generic module over aInfo (referenced, not copied) and stores it AddRef'd in
// *aResult. NS_ERROR_OUT_OF_MEMORY when it cannot be allocated; *aResult is then left
// as it was.
NS_COM_GLUE nsresult NS_NewGenericModule2(const nsModuleInfo* aInfo, nsIModule** aResult);

// Makes a generic factory for one record and stores it AddRef'd in *aResult.
NS_COM_GLUE nsresult NS_NewGenericFactory(nsIGenericFactory** aResult,
                                          const nsModuleComponentInfo* aInfo);

#endif  // ZOLVANE_XPCOM_NSIGENERICFACTORY_H
