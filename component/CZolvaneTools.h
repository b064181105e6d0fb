// CZolvaneTools: the library's one component class, the object behind IZolvaneTools.
//
// Its bases form one chain (CZolvaneTools -> IZolvaneTools -> nsISupports), so every
// interface pointer it hands out is the object's own address. It counts its own
// references without atomics: one object is used by one thread at a time. Its only
// state besides the count is the key text mKey, which only SetKey writes.
//
// Objects are made only by CZolvaneToolsConstructor (ZolvaneModule.h) and destroyed
// only by the Release that brings the count to 0, through the virtual destructor, which
// is the vtable's slot 7, after the interface's slots 0..6.
//
// Every interface operation returns its failures as an nsresult; no exception leaves
// one. A null out-pointer is refused with NS_ERROR_INVALID_POINTER and nothing else is
// done.
#ifndef ZOLVANE_COMPONENT_CZOLVANETOOLS_H
#define ZOLVANE_COMPONENT_CZOLVANETOOLS_H

#include <string>

#include "IZolvaneTools.h"
#include "nsISupportsImpl.h"

class CZolvaneTools : public IZolvaneTools {
 public:
  // An empty key and a count of 0. Nothing else; it cannot fail.
  CZolvaneTools() noexcept;

  CZolvaneTools(const CZolvaneTools&) = delete;
  CZolvaneTools& operator=(const CZolvaneTools&) = delete;

  // Slot 0. IZolvaneTools and nsISupports both give the object's address with one more
  // reference and NS_OK; any other ID stores null and gives NS_NOINTERFACE, the count
  // unchanged. Lookup runs through kInterfaceTable.
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;

  // Slot 1. Adds 1 to the count and returns the new count.
  NS_IMETHOD_(nsrefcnt) AddRef() override;

  // Slot 2. Takes 1 from the count and returns the new count. At 0 it first sets the
  // count to 1, so that the count stays stable during destruction, then deletes the
  // object and returns 0.
  NS_IMETHOD_(nsrefcnt) Release() override;

  // Slot 3. *aResult must be null on entry: otherwise NS_ERROR_INVALID_ARG, and nothing
  // is read, computed or allocated. Reads the bytes of aText once, NULs included, and
  // stores in *aResult an NS_Alloc block of 41 bytes: the 40 lowercase hex digits of
  // SHA-1(MD5(kFingerprintSalt || text)), each byte XORed with kFingerprintMask, and a
  // NUL. The caller frees it with NS_Free. When NS_Alloc yields null, *aResult stays
  // null and the result is still NS_OK. Any other failure gives NS_ERROR_FAILURE with
  // *aResult null. Reads no member: the same text gives the same fingerprint on every
  // object, whatever key it holds. Nothing but the result block is allocated, whatever
  // the text's length.
  NS_IMETHOD Fingerprint(const nsACString& aText, char** aResult) override;

  // Slots 4..6: the key-dependent operations, over mKey (CZolvaneToolsKeyed.cpp). Each lets no
  // failure out but as an nsresult, and stores its result only once nothing can fail any more.
  //
  // SetKey: loads the key read from aKey into mKey. A key beginning with the six bytes "crypt:"
  // is a sealed key: the rest is opened with UnsealText under the mKey held before the call, and
  // the opened text (or the empty text, if the rest does not open) becomes the key; one level
  // only. Any other text, NULs included, becomes the key as it is. *aResult receives PR_TRUE if
  // mKey is now non-empty, else PR_FALSE, and the result is NS_OK. A sealed part whose byte count
  // is not a multiple of 8, or memory running out: NS_ERROR_FAILURE, mKey and *aResult untouched.
  NS_IMETHOD SetKey(const nsACString& aKey, PRBool* aResult) override;

  // Encrypt: *aResult must be null on entry (else NS_ERROR_INVALID_ARG, nothing done). Seals
  // the bytes of aText with SealText and stores the hex and a NUL in an NS_Alloc block owned by
  // the caller (NS_Free); if NS_Alloc yields null, *aResult stays null and the result is still
  // NS_OK. A text whose sealed form would be longer than zsealing::kMaxSealedLength is refused
  // with NS_ERROR_FAILURE before it is copied (it could never be opened again); memory running
  // out also gives NS_ERROR_FAILURE, *aResult null either way.
  NS_IMETHOD Encrypt(const nsACString& aText, char** aResult) override;

  // Decrypt: aHex null or longer than zsealing::kMaxSealedLength: NS_ERROR_FAILURE, aResult
  // untouched. Otherwise overwrites aResult (explicit length, so NULs survive) with what
  // UnsealText opens from aHex up to its NUL, the empty text if it does not open, and gives
  // NS_OK. A byte count that is not a multiple of 8, or memory running out: NS_ERROR_FAILURE,
  // aResult untouched.
  NS_IMETHOD Decrypt(const char* aHex, nsACString& aResult) override;

  // Seals aText under mKey joined with the key suffix (KeySuffix.h) into aOutput, whose former
  // content is replaced; returns aOutput. Raises only when memory runs out (std::bad_alloc) or
  // the text is too long to seal (std::length_error); aOutput is then unchanged or empty.
  // The format is zsealing::SealText's (sealing/SealedText.h).
  std::string& SealText(const std::string& aText, std::string& aOutput) const;
  // Opens aSealed under mKey joined with the key suffix into aOutput, which receives the
  // enclosed text or is left empty; returns aOutput. Raises the cipher's length message (a
  // const char*) for a byte count that is not a multiple of 8, std::bad_alloc and
  // std::length_error; aOutput is then empty. The format is zsealing::UnsealText's.
  std::string& UnsealText(const std::string& aSealed, std::string& aOutput) const;

  // The interfaces QueryInterface answers, as {ID, offset} rows ended by a null ID:
  // IZolvaneTools at offset 0, nsISupports at offset 0.
  static constexpr QITableEntry kInterfaceTable[3] = {
      {&IZolvaneTools::kIID, 0},
      {&nsISupports::kIID, 0},
      {nullptr, 0},
  };

 protected:
  // Slot 7. Releases mKey; runs only from Release.
  virtual ~CZolvaneTools();

 private:
  std::string mKey;
  nsrefcnt mRefCnt;
};

#endif  // ZOLVANE_COMPONENT_CZOLVANETOOLS_H
