// nsIFile: the host's file object, as far as a component needs to know it.
//
// The real interface has many more slots; a component built on the generic module only
// passes the pointer it is given back to the host (RegisterFactoryLocation), so we
// declare the identity and nothing else. Hosts downcast to their own file class.
#ifndef ZOLVANE_XPCOM_NSIFILE_H
#define ZOLVANE_XPCOM_NSIFILE_H

#include "nsISupports.h"

class nsIFile : public nsISupports {
  NS_INTERFACE_PROTECTED_DTOR(nsIFile)
};

// Returned by enumerations of the registrar, which our host does not offer.
class nsISimpleEnumerator;

#endif  // ZOLVANE_XPCOM_NSIFILE_H
