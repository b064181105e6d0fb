// CZolvaneTools: the library's one component class, the object behind IZolvaneTools.
//
// Its bases form one chain (CZolvaneTools -> IZolvaneTools -> nsISupports), so every
// interface pointer it hands out is the object's own address. It counts its own
// references without atomics: one object is used by one thread at a time. Its state
// besides the count is the key text mKey, which only SetKey writes, and the key schedule
// kept for it (mSealingKey: the cipher keyed with mKey joined to the key suffix), keyed
// when SetKey loads a key, or on first use for the empty key of a new object.
//
// Objects are made only by CZolvaneToolsConstructor (ZolvaneModule.h) and destroyed
// only by the Release that brings the count to 0, through the virtual destructor, which
// is the vtable's slot 7, after the interface's slots 0..6. The host sees the vtable
// pointer alone; the members behind it are the component's own.
//
// Every interface operation returns its failures as an nsresult; no exception leaves
// one. A null out-pointer is refused with NS_ERROR_INVALID_POINTER and nothing else is
// done. An object whose key suffix slot is not stamped (KeySuffix.h) answers each of the four
// operations NS_ERROR_NOT_INITIALIZED before anything else, and does nothing.
//
// No secret in freed memory: mKey and every work buffer are ByteBuffers, which wipe each
// block before it is freed, and the schedule is reset to the cipher's initial tables when
// it is replaced and when the object goes, so the object's own block holds no key bytes
// when it is freed either.
#ifndef ZOLVANE_COMPONENT_CZOLVANETOOLS_H
#define ZOLVANE_COMPONENT_CZOLVANETOOLS_H

#include <cstddef>
#include <string_view>

#include "IZolvaneTools.h"
#include "nsISupportsImpl.h"
#include "sealing/ByteBuffer.h"
#include "sealing/KeySuffixSlot.h"
#include "sealing/SealingKey.h"

class CZolvaneTools : public IZolvaneTools {
 public:
  // An empty key and a count of 0, under the suffix of the library's own slot. Nothing else;
  // it cannot fail.
  CZolvaneTools() noexcept;
  // The same under the suffix of aSlot, which must outlive the object (for tests: the factory
  // makes objects with the library's slot only).
  explicit CZolvaneTools(const zsealing::KeySuffixSlot& aSlot) noexcept;

  CZolvaneTools(const CZolvaneTools&) = delete;
  CZolvaneTools& operator=(const CZolvaneTools&) = delete;

  // Slot 0. IZolvaneTools and nsISupports both give the object's address with one more
  // reference and NS_OK; any other ID stores null and gives NS_NOINTERFACE, the count
  // unchanged. Lookup runs through kInterfaceTable.
  ZOLVANE_HOST_ENTRY NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;

  // Slot 1. Adds 1 to the count and returns the new count.
  ZOLVANE_HOST_ENTRY NS_IMETHOD_(nsrefcnt) AddRef() override;

  // Slot 2. Takes 1 from the count and returns the new count. At 0 it first sets the
  // count to 1, so that the count stays stable during destruction, then deletes the
  // object and returns 0.
  ZOLVANE_HOST_ENTRY NS_IMETHOD_(nsrefcnt) Release() override;

  // Slot 3. *aResult must be null on entry: otherwise NS_ERROR_INVALID_ARG, and nothing
  // is read, computed or allocated. Reads the bytes of aText once, NULs included, and
  // stores in *aResult an NS_Alloc block of 41 bytes: the 40 lowercase hex digits of
  // SHA-1(MD5(kFingerprintSalt || text)), each byte XORed with kFingerprintMask, and a
  // NUL. The caller frees it with NS_Free. When NS_Alloc yields null, *aResult stays
  // null and the result is still NS_OK. Any other failure gives NS_ERROR_FAILURE with
  // *aResult null. Reads no member: the same text gives the same fingerprint on every
  // object, whatever key it holds. Nothing but the result block is allocated, whatever
  // the text's length.
  ZOLVANE_HOST_ENTRY NS_IMETHOD Fingerprint(const nsACString& aText, char** aResult) override;

  // Slots 4..6: the key-dependent operations, over mKey and its kept schedule
  // (CZolvaneToolsKeyed.cpp). Each lets no failure out but as an nsresult, and stores its result
  // only once nothing can fail any more.
  //
  // SetKey: loads the key read from aKey into mKey, and keys the kept schedule with it. A key
  // beginning with the six bytes "crypt:" is a sealed key: the rest is opened with UnsealText
  // under the mKey (and schedule) held before the call, and the opened text (or the empty text,
  // if the rest does not open) becomes the key; one level only. Any other text, NULs included,
  // becomes the key as it is. *aResult receives PR_TRUE if mKey is now non-empty, else PR_FALSE,
  // and the result is NS_OK. A sealed part whose byte count is not a multiple of 8, one longer than
  // zsealing::kMaxSealedLength, or memory running out: NS_ERROR_FAILURE; mKey, its schedule and
  // *aResult untouched.
  ZOLVANE_HOST_ENTRY NS_IMETHOD SetKey(const nsACString& aKey, PRBool* aResult) override;

  // Encrypt: *aResult must be null on entry (else NS_ERROR_INVALID_ARG, nothing done). Seals
  // the bytes of aText under the kept schedule straight into one NS_Alloc block, the hex and a
  // NUL, owned by the caller (NS_Free); nothing else is allocated. If NS_Alloc yields null,
  // *aResult stays null and the result is still NS_OK. A text whose sealed form would be longer
  // than zsealing::kMaxSealedLength is refused with NS_ERROR_FAILURE before anything is
  // allocated (it could never be opened again), *aResult null.
  ZOLVANE_HOST_ENTRY NS_IMETHOD Encrypt(const nsACString& aText, char** aResult) override;

  // Decrypt: aHex null or longer than zsealing::kMaxSealedLength: NS_ERROR_FAILURE, aResult
  // untouched. Otherwise opens aHex up to its NUL under the kept schedule in one work buffer and
  // overwrites aResult (explicit length, so NULs survive) with the enclosed text, the empty
  // text if it does not open, and gives NS_OK. A byte count that is not a multiple of 8, memory
  // running out, or a host that cannot store the text (NS_CStringSetData fails):
  // NS_ERROR_FAILURE, aResult untouched.
  ZOLVANE_HOST_ENTRY NS_IMETHOD Decrypt(const char* aHex, nsACString& aResult) override;

  // Writes the zsealing::SealedLength(aText.size()) hex digits of aText sealed under mKey
  // (joined with the key suffix, KeySuffix.h) to aOut, which must have the room; no terminator.
  // Never fails. The format is zsealing::SealText's (sealing/SealedText.h).
  void SealText(std::string_view aText, char* aOut) const noexcept;
  // Opens aSealed under mKey joined with the key suffix into the work buffer aWork and returns
  // the enclosed text as a view into it, or an empty view if it does not open. Raises the
  // cipher's length message (a const char*) for a byte count that is not a multiple of 8,
  // std::bad_alloc and std::length_error. The format is zsealing::UnsealText's.
  std::string_view UnsealText(std::string_view aSealed, ByteBuffer& aWork) const;

  // The interfaces QueryInterface answers, as {ID, offset} rows ended by a null ID:
  // IZolvaneTools at offset 0, nsISupports at offset 0.
  static constexpr QITableEntry kInterfaceTable[3] = {
      {&IZolvaneTools::kIID, 0},
      {&nsISupports::kIID, 0},
      {nullptr, 0},
  };

 protected:
  // Slot 7. Wipes mKey and resets the kept schedule; runs only from Release.
  virtual ~CZolvaneTools();

 private:
  // The bodies of Encrypt and Decrypt after their out-pointer checks, with the longest sealed
  // text as a parameter (the operations pass zsealing::kMaxSealedLength). Tests reach them with
  // a small limit through CZolvaneToolsTestPeer (component/testing/include/KeyedLimitsTesting.h).
  nsresult EncryptWithin(std::size_t aMaxSealedLength, const nsACString& aText, char** aResult);
  nsresult DecryptWithin(std::size_t aMaxSealedLength, const char* aHex, nsACString& aResult);
  friend struct CZolvaneToolsTestPeer;

  // The kept schedule, keyed first for the mKey of the moment when nothing has keyed it yet.
  const zsealing::SealingKey& KeptKey() const noexcept;

  ByteBuffer mKey;
  nsrefcnt mRefCnt;
  // The 45 characters of the slot, inside it; empty when it is not stamped.
  std::string_view mSuffix;
  // A cache of mKey's schedule: keyed lazily by the const sealing members, hence mutable.
  mutable zsealing::SealingKey mSealingKey;
};

#endif  // ZOLVANE_COMPONENT_CZOLVANETOOLS_H
