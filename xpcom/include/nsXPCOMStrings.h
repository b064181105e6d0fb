// The frozen narrow-string API of the host library.
//
// To a component, nsACString is opaque: an empty class whose object is the address of
// the host's own string. A component reads and writes strings only through the C
// functions below, never by touching fields, so the host is free to lay its strings
// out as it likes. nsCStringContainer is caller-provided storage in which the host
// builds such a string: 32 bytes, pointer-aligned, enough for every host of the era.
#ifndef ZOLVANE_XPCOM_NSXPCOMSTRINGS_H
#define ZOLVANE_XPCOM_NSXPCOMSTRINGS_H

#include "nscore.h"

class nsACString {
 protected:
  nsACString() = default;
  ~nsACString() = default;

 public:
  nsACString(const nsACString&) = delete;
  nsACString& operator=(const nsACString&) = delete;
};

// Opaque room for the host's string object. The fields only reserve the space (and
// the alignment) of the era's layout; nothing names them.
struct nsStringContainerBase {
  void* d1;
  void* d2;
  PRUint32 d3;
  void* d4;
};

class nsCStringContainer : public nsACString, private nsStringContainerBase {
 public:
  nsCStringContainer() = default;
  ~nsCStringContainer() = default;
};

// The 1.9.0 container's storage: pointer, pointer, 32-bit word, pointer (32 bytes on 64-bit
// targets, 16 on 32-bit ones).
static_assert(sizeof(nsCStringContainer) == (sizeof(void*) == 8 ? 32 : 16),
              "container storage is the 1.9.0 layout");
static_assert(alignof(nsCStringContainer) == alignof(void*), "container is pointer-aligned");

// Flags of NS_CStringContainerInit2.
// clang-format off
constexpr PRUint32 NS_CSTRING_CONTAINER_INIT_DEPEND    = 0x2;  // point at the data, no copy
constexpr PRUint32 NS_CSTRING_CONTAINER_INIT_ADOPT     = 0x4;  // take over an NS_Alloc block
constexpr PRUint32 NS_CSTRING_CONTAINER_INIT_SUBSTRING = 0x8;  // data is not NUL-terminated
// clang-format on

// Builds an empty string in aContainer. NS_OK.
XPCOM_API(nsresult) NS_CStringContainerInit(nsCStringContainer& aContainer);
// Builds a string over aData: null data gives the empty string (flags ignored);
// aDataLength PR_UINT32_MAX measures up to the NUL (with SUBSTRING that is
// NS_ERROR_INVALID_ARG); DEPEND or ADOPT point at aData without copying (ADOPT also
// takes ownership: aData must be an NS_Alloc block); otherwise aData is copied.
XPCOM_API(nsresult)
NS_CStringContainerInit2(nsCStringContainer& aContainer, const char* aData = nullptr,
                         PRUint32 aDataLength = PR_UINT32_MAX, PRUint32 aFlags = 0);
// Destroys the string and frees what it owns. The container may then be reused.
XPCOM_API(void) NS_CStringContainerFinish(nsCStringContainer& aContainer);

// Stores the data pointer in *aData, whether it is NUL-terminated in *aTerminated (when
// not null), and returns the length in bytes, embedded NULs included. The pointer stays
// valid until the string is next changed.
XPCOM_API(PRUint32)
NS_CStringGetData(const nsACString& aStr, const char** aData, PRBool* aTerminated = nullptr);
// With aDataLength other than PR_UINT32_MAX, first resizes to that length (on failure
// *aData = null and 0 is returned). Then stores a writable pointer and returns the length.
XPCOM_API(PRUint32)
NS_CStringGetMutableData(nsACString& aStr, PRUint32 aDataLength, char** aData);
// A new NUL-terminated copy from NS_Alloc (the caller frees it with NS_Free), or null.
XPCOM_API(char*) NS_CStringCloneData(const nsACString& aStr);
// Replaces the content with a copy of aDataLength bytes (PR_UINT32_MAX: up to the NUL).
XPCOM_API(nsresult)
NS_CStringSetData(nsACString& aStr, const char* aData, PRUint32 aDataLength = PR_UINT32_MAX);
// Replaces aCutLength bytes at aCutOffset with aData. aCutOffset PR_UINT32_MAX appends
// (aCutLength ignored); aCutLength PR_UINT32_MAX cuts to the end; null aData only cuts;
// aDataLength PR_UINT32_MAX measures aData up to its NUL.
XPCOM_API(nsresult)
NS_CStringSetDataRange(nsACString& aStr, PRUint32 aCutOffset, PRUint32 aCutLength,
                       const char* aData, PRUint32 aDataLength = PR_UINT32_MAX);
// Assigns aSrc to aDest.
XPCOM_API(nsresult) NS_CStringCopy(nsACString& aDest, const nsACString& aSrc);

#endif  // ZOLVANE_XPCOM_NSXPCOMSTRINGS_H
