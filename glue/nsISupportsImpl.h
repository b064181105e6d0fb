// Table-driven QueryInterface, as the frozen glue provides it.
//
// A class lists the interfaces it answers in a static table of {ID, offset} rows ended
// by a row with a null ID; the offset is the distance from the object's start to that
// interface's subobject (0 for a class whose bases form one chain).
#ifndef ZOLVANE_GLUE_NSISUPPORTSIMPL_H
#define ZOLVANE_GLUE_NSISUPPORTSIMPL_H

#include "nsISupports.h"

#include <cstddef>

struct QITableEntry {
  const nsIID* iid;  // null ends the table
  PROffset32 offset;
};

static_assert(sizeof(QITableEntry) == 16 && offsetof(QITableEntry, iid) == 0 &&
                  offsetof(QITableEntry, offset) == 8,
              "QITableEntry is a pointer and a 32-bit offset, padded to 16 bytes");

// Walks aEntries up to the null row. At the first row whose ID equals aIID, stores
// (char*)aThis + offset in *aResult after AddRef'ing it through nsISupports, and returns
// NS_OK. Without a match stores null and returns NS_ERROR_NO_INTERFACE.
// A null aResult is refused with NS_ERROR_INVALID_POINTER and nothing is touched.
NS_COM_GLUE nsresult NS_FASTCALL NS_TableDrivenQI(void* aThis, const QITableEntry* aEntries,
                                                  REFNSIID aIID, void** aResult);

#endif  // ZOLVANE_GLUE_NSISUPPORTSIMPL_H
