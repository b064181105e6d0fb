// The frozen glue's string classes, over the host's narrow-string functions.
//
// Every member below goes through the exported NS_CString* functions of the host
// library and never looks inside a string: the host owns the layout of the string it
// builds in the container's storage. So these classes work with any host of the era.
//
//   nsCString           owns its bytes (the host copies into a buffer of its own)
//   nsDependentCString  reads the caller's bytes in place, which must outlive it
//
// Both are nsACString, so they can be passed to interface operations directly. For a
// string received as const nsACString& / nsACString&, the free functions at the end
// give the same reading and writing helpers.
//
// Failure: the only failure is running out of memory in the host. Operations that can
// fail return the host's nsresult (NS_ERROR_OUT_OF_MEMORY) and then leave the string
// as it was; the constructors cannot report it and leave the string empty instead.
// Not thread-safe: one string is used by one thread at a time.
#ifndef ZOLVANE_GLUE_NSSTRINGAPI_H
#define ZOLVANE_GLUE_NSSTRINGAPI_H

#include "nsError.h"
#include "nsXPCOMStrings.h"

// Reading and writing any nsACString.

// The first byte. Valid until the string is next changed; the bytes may contain NULs
// and, for a dependent substring, need not be followed by one.
inline const char* NS_CStringBeginReading(const nsACString& aStr) {
  const char* data = nullptr;
  NS_CStringGetData(aStr, &data);
  return data;
}
// One past the last byte.
inline const char* NS_CStringEndReading(const nsACString& aStr) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aStr, &data);
  return data + length;
}
// The length in bytes, embedded NULs included.
inline PRUint32 NS_CStringLength(const nsACString& aStr) {
  return NS_CStringGetData(aStr, nullptr);
}
// Replaces the content with aLength bytes from aData (PR_UINT32_MAX: up to its NUL).
// aData may point into aStr itself.
inline nsresult NS_CStringAssign(nsACString& aStr, const char* aData,
                                 PRUint32 aLength = PR_UINT32_MAX) {
  return NS_CStringSetData(aStr, aData, aLength);
}
// Appends aLength bytes from aData (PR_UINT32_MAX: up to its NUL).
inline nsresult NS_CStringAppend(nsACString& aStr, const char* aData,
                                 PRUint32 aLength = PR_UINT32_MAX) {
  return NS_CStringSetDataRange(aStr, PR_UINT32_MAX, 0, aData, aLength);
}
// Inserts aLength bytes from aData before byte aOffset.
inline nsresult NS_CStringInsert(nsACString& aStr, PRUint32 aOffset, const char* aData,
                                 PRUint32 aLength = PR_UINT32_MAX) {
  return NS_CStringSetDataRange(aStr, aOffset, 0, aData, aLength);
}
// Removes aLength bytes from aOffset (clamped to the end). Needs no memory for an owned
// string.
inline nsresult NS_CStringCut(nsACString& aStr, PRUint32 aOffset, PRUint32 aLength) {
  return NS_CStringSetDataRange(aStr, aOffset, aLength, nullptr, 0);
}

// A string that owns its bytes.
class nsCString : public nsCStringContainer {
 public:
  nsCString() { NS_CStringContainerInit(*this); }
  // A copy of aLength bytes from aData (PR_UINT32_MAX: up to its NUL); null: empty.
  explicit nsCString(const char* aData, PRUint32 aLength = PR_UINT32_MAX) {
    NS_CStringContainerInit2(*this, aData, aLength, 0);
  }
  // A copy of any string.
  explicit nsCString(const nsACString& aOther) {
    NS_CStringContainerInit(*this);
    NS_CStringCopy(*this, aOther);
  }
  nsCString(const nsCString& aOther) : nsCString(static_cast<const nsACString&>(aOther)) {}
  nsCString& operator=(const nsCString& aOther) {
    NS_CStringCopy(*this, aOther);
    return *this;
  }
  ~nsCString() { NS_CStringContainerFinish(*this); }

  const char* BeginReading() const { return NS_CStringBeginReading(*this); }
  const char* EndReading() const { return NS_CStringEndReading(*this); }
  // The bytes. An owning string is always followed by a NUL; a dependent one is when it
  // was made over a NUL-terminated text (the default length).
  const char* get() const { return BeginReading(); }
  PRUint32 Length() const { return NS_CStringLength(*this); }
  bool IsEmpty() const { return Length() == 0; }
  // True when the content is exactly aLength bytes of aData (PR_UINT32_MAX: its NUL).
  bool Equals(const char* aData, PRUint32 aLength = PR_UINT32_MAX) const;

  nsresult Assign(const char* aData, PRUint32 aLength = PR_UINT32_MAX) {
    return NS_CStringAssign(*this, aData, aLength);
  }
  nsresult Assign(const nsACString& aOther) { return NS_CStringCopy(*this, aOther); }
  nsresult Append(const char* aData, PRUint32 aLength = PR_UINT32_MAX) {
    return NS_CStringAppend(*this, aData, aLength);
  }
  nsresult Append(char aByte) { return NS_CStringAppend(*this, &aByte, 1); }
  nsresult Append(const nsACString& aOther) {
    const char* data = nullptr;
    const PRUint32 length = NS_CStringGetData(aOther, &data);
    return NS_CStringAppend(*this, data, length);
  }
  nsresult Insert(PRUint32 aOffset, const char* aData, PRUint32 aLength = PR_UINT32_MAX) {
    return NS_CStringInsert(*this, aOffset, aData, aLength);
  }
  nsresult Cut(PRUint32 aOffset, PRUint32 aLength) {
    return NS_CStringCut(*this, aOffset, aLength);
  }
  void Truncate() { NS_CStringSetData(*this, nullptr, 0); }

 protected:
  // For nsDependentCString: leaves the container to the derived constructor.
  struct NoInit {};
  explicit nsCString(NoInit) {}
};

// A string over the caller's bytes, without a copy. With the default length the bytes
// must be NUL-terminated; with an explicit length they need not be. Changing it makes
// the host copy first; the caller's bytes are never written.
class nsDependentCString : public nsCString {
 public:
  explicit nsDependentCString(const char* aData, PRUint32 aLength = PR_UINT32_MAX)
      : nsCString(NoInit{}) {
    NS_CStringContainerInit2(*this, aData, aLength,
                             aLength == PR_UINT32_MAX ? NS_CSTRING_CONTAINER_INIT_DEPEND
                                                      : NS_CSTRING_CONTAINER_INIT_DEPEND |
                                                            NS_CSTRING_CONTAINER_INIT_SUBSTRING);
  }
  nsDependentCString(const nsDependentCString&) = delete;
  nsDependentCString& operator=(const nsDependentCString&) = delete;
};

inline bool nsCString::Equals(const char* aData, PRUint32 aLength) const {
  const char* mine = nullptr;
  const PRUint32 length = NS_CStringGetData(*this, &mine);
  if (aLength == PR_UINT32_MAX) {
    aLength = 0;
    while (aData[aLength]) {
      ++aLength;
    }
  }
  if (length != aLength) {
    return false;
  }
  for (PRUint32 i = 0; i < length; ++i) {
    if (mine[i] != aData[i]) {
      return false;
    }
  }
  return true;
}

#endif  // ZOLVANE_GLUE_NSSTRINGAPI_H
