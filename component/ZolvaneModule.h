// The library's description of itself to the host: the module and component records,
// the factory constructor they name, and the one export, NSGetModule.
//
// The records are static constants, fixed at build time; the glue's generic module keeps
// pointers into them for as long as it lives. Loading the library runs no code of ours:
// the records need no initialisation at run time.
#ifndef ZOLVANE_COMPONENT_ZOLVANEMODULE_H
#define ZOLVANE_COMPONENT_ZOLVANEMODULE_H

#include "nsIGenericFactory.h"

// The module record: layout version NS_MODULEINFO_VERSION (0x15000), the 15-character
// name "\"ZolvaneModule\"" (the quotes are part of it), kZolvaneComponents, count 1, no
// module constructor or destructor.
extern const nsModuleInfo kZolvaneModuleInfo;

// The one component row: description "ZolvaneTools class", the class ID (the same 16
// bytes as IZolvaneTools's interface ID), ZOLVANETOOLS_CONTRACTID,
// CZolvaneToolsConstructor; every hook null, flags 0.
extern const nsModuleComponentInfo kZolvaneComponents[1];

// The factory constructor the generic factory calls for every instance. In order:
//   - aResult null: NS_ERROR_INVALID_POINTER, nothing else done;
//   - *aResult = null;
//   - aOuter not null: NS_ERROR_NO_AGGREGATION (no aggregation), no object made;
//   - a new CZolvaneTools, or NS_ERROR_OUT_OF_MEMORY when it cannot be allocated;
//   - AddRef, QueryInterface(aIID, aResult), Release, and the query's result: on NS_OK
//     the caller holds the only reference (count 1); on a miss the object is already
//     destroyed and *aResult is null.
// Each call makes a new, independent object with an empty key. Nothing throws.
ZOLVANE_HOST_ENTRY NS_METHOD_(nsresult)
    CZolvaneToolsConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

// The library's only export. Ignores aCompMgr and aLocation and returns
// NS_NewGenericModule2(&kZolvaneModuleInfo, aResult) unchanged: on NS_OK *aResult holds
// a module with one reference, owned by the caller; on NS_ERROR_OUT_OF_MEMORY *aResult
// is left as it was. A null aResult gives NS_ERROR_INVALID_POINTER. A library whose key
// suffix slot is not stamped (KeySuffix.h) makes no module: *aResult null and
// NS_ERROR_NOT_INITIALIZED.
extern "C" ZOLVANE_HOST_ENTRY NS_EXPORT nsresult NS_FROZENCALL
NSGetModule(nsIComponentManager* aCompMgr, nsIFile* aLocation, nsIModule** aResult);

#endif  // ZOLVANE_COMPONENT_ZOLVANEMODULE_H
