// IZolvaneTools: the scripted interface of the ZolvaneTools component.
//
// The host's script bridge calls these operations by slot, so the order below is the
// binary contract. Texts travel as 8-bit byte strings without any character-set
// conversion. Every operation but AddRef/Release returns an nsresult and never lets a
// failure out in any other form.
//
// One GUID, {9a8ac988-0d07-4fb9-8732-89d2c4a9749e}, is both this interface's ID and
// the component's class ID. On a little-endian host its 16 stored bytes are
//   88 c9 8a 9a 07 0d b9 4f 87 32 89 d2 c4 a9 74 9e
#ifndef ZOLVANE_COMPONENT_IZOLVANETOOLS_H
#define ZOLVANE_COMPONENT_IZOLVANETOOLS_H

#include "nsISupports.h"
#include "nsXPCOMStrings.h"

#define IZOLVANETOOLS_IID                                                          \
  {                                                                                \
    0x9a8ac988, 0x0d07, 0x4fb9, { 0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9e } \
  }

// The component's class ID is the interface ID.
#define ZOLVANETOOLS_CID IZOLVANETOOLS_IID
#define ZOLVANETOOLS_CONTRACTID "@zolvane.org/zolvanetools;1"

class IZolvaneTools : public nsISupports {
 public:
  static constexpr nsIID kIID = IZOLVANETOOLS_IID;

  // Slot 3. *aResult must be null on entry (else NS_ERROR_INVALID_ARG, nothing done).
  // Receives 40 lowercase hex digits and a NUL in an NS_Alloc block the caller frees
  // with NS_Free: SHA-1(MD5(salt + the bytes of aText)), every byte XORed with a mask.
  // If that block cannot be allocated, *aResult stays null and the result is NS_OK.
  NS_IMETHOD Fingerprint(const nsACString& aText, char** aResult) = 0;

  // Slot 4. Loads the key that Encrypt and Decrypt use. A key starting with "crypt:" is
  // a sealed key, first opened under the key loaded before. *aResult receives PR_TRUE
  // when a non-empty key is now loaded.
  NS_IMETHOD SetKey(const nsACString& aKey, PRBool* aResult) = 0;

  // Slot 5. *aResult must be null on entry. Receives the sealed text of aText as
  // lowercase hex in an NS_Alloc block the caller frees with NS_Free.
  NS_IMETHOD Encrypt(const nsACString& aText, char** aResult) = 0;

  // Slot 6. Overwrites aResult with the text enclosed in the sealed hex text aHex. A text
  // that does not open fails in one of two ways:
  //   - NS_ERROR_FAILURE, aResult untouched: aHex null, an even number of digits whose bytes
  //     are not whole 8-byte blocks ("00"), or memory running out;
  //   - NS_OK, aResult empty: any other text that does not open under the loaded key (an
  //     odd number of digits, a character that is not a hex digit ("zz"), too short for the
  //     frame, a marker missing, sealed under another key or with another key suffix).
  NS_IMETHOD Decrypt(const char* aHex, nsACString& aResult) = 0;

  NS_INTERFACE_PROTECTED_DTOR(IZolvaneTools)
};

#endif  // ZOLVANE_COMPONENT_IZOLVANETOOLS_H
