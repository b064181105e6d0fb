// nsID: the 16-byte identity of interfaces (nsIID) and classes (nsCID).
//
// Layout is part of the binary surface: a 32-bit field, two 16-bit fields (each in
// the host's byte order) and 8 bytes stored as written. {m0-m1-m2-m3[0]m3[1]-m3[2..7]}.
#ifndef ZOLVANE_XPCOM_NSID_H
#define ZOLVANE_XPCOM_NSID_H

#include "nscore.h"

#include <cstddef>
#include <cstring>

struct nsID {
  PRUint32 m0;
  PRUint16 m1;
  PRUint16 m2;
  PRUint8 m3[8];

  // True when all 16 bytes are equal, compared as four 32-bit words.
  bool Equals(const nsID& aOther) const {
    PRUint32 a[4];
    PRUint32 b[4];
    std::memcpy(a, this, sizeof a);
    std::memcpy(b, &aOther, sizeof b);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
  }
};

inline bool operator==(const nsID& aLeft, const nsID& aRight) { return aLeft.Equals(aRight); }
inline bool operator!=(const nsID& aLeft, const nsID& aRight) { return !aLeft.Equals(aRight); }

typedef nsID nsIID;
typedef nsID nsCID;
#define REFNSIID const nsIID&
#define REFNSCID const nsCID&

static_assert(sizeof(nsID) == 16, "nsID is 16 bytes");
static_assert(alignof(nsID) == 4, "nsID is 4-byte aligned");
static_assert(offsetof(nsID, m0) == 0 && offsetof(nsID, m1) == 4 && offsetof(nsID, m2) == 6 &&
                  offsetof(nsID, m3) == 8,
              "nsID field offsets");

// Each interface carries its ID as a static constant; NS_GET_IID(nsIFoo) names it.
#define NS_GET_IID(T) (T::kIID)

#endif  // ZOLVANE_XPCOM_NSID_H
