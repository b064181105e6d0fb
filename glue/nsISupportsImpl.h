// Table-driven QueryInterface, as the frozen glue provides it.
//
// A class lists the interfaces it answers in a static table of {ID, offset} rows ended
// by a row with a null ID; the offset is the distance from the object's start to that
// interface's subobject (0 for a class whose bases form one chain).
#ifndef ZOLVANE_GLUE_NSISUPPORTSIMPL_H
#define ZOLVANE_GLUE_NSISUPPORTSIMPL_H

#include "nsISupports.h"

#include <pratom.h>

#include <cstddef>

struct QITableEntry {
  const nsIID* iid;  // null ends the table
  PROffset32 offset;
};

// A pointer and a 32-bit offset: 16 bytes (padded) on 64-bit targets, 8 on 32-bit ones.
static_assert(sizeof(QITableEntry) == 2 * sizeof(void*) && offsetof(QITableEntry, iid) == 0 &&
                  offsetof(QITableEntry, offset) == sizeof(void*),
              "QITableEntry is a pointer and a 32-bit offset, padded to two pointers");

// Walks aEntries up to the null row. At the first row whose ID equals aIID, stores
// (char*)aThis + offset in *aResult after AddRef'ing it through nsISupports, and returns
// NS_OK. Without a match stores null and returns NS_ERROR_NO_INTERFACE.
// A null aResult is refused with NS_ERROR_INVALID_POINTER and nothing is touched.
NS_COM_GLUE nsresult NS_FASTCALL NS_TableDrivenQI(void* aThis, const QITableEntry* aEntries,
                                                  REFNSIID aIID, void** aResult);

// Thread-safe AddRef and Release for a class with a `PRInt32 mRefCnt` member, counted
// through NSPR's atomics. Both return the new count. The Release that reaches 0 sets the
// count to 1 before deleting, so that references taken and dropped while the object is
// being destroyed (a destructor hook, say) cannot destroy it a second time.
#define NS_IMPL_THREADSAFE_ADDREF(_class)                       \
  NS_IMETHODIMP_(nsrefcnt) _class::AddRef() {                   \
    return static_cast<nsrefcnt>(PR_AtomicIncrement(&mRefCnt)); \
  }
#define NS_IMPL_THREADSAFE_RELEASE(_class)              \
  NS_IMETHODIMP_(nsrefcnt) _class::Release() {          \
    const PRInt32 count = PR_AtomicDecrement(&mRefCnt); \
    if (count == 0) {                                   \
      mRefCnt = 1;                                      \
      delete this;                                      \
      return 0;                                         \
    }                                                   \
    return static_cast<nsrefcnt>(count);                \
  }

#endif  // ZOLVANE_GLUE_NSISUPPORTSIMPL_H
