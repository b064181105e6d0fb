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

#include "component/IZolvaneTools.h"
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

  // Slots 4..6: the key-dependent operations, over mKey (CZolvaneToolsKeyed.cpp).
  NS_IMETHOD SetKey(const nsACString& aKey, PRBool* aResult) override;
  NS_IMETHOD Encrypt(const nsACString& aText, char** aResult) override;
  NS_IMETHOD Decrypt(const char* aHex, nsACString& aResult) override;

  // Seals `text` under mKey into `output` (former content replaced); returns `output`.
  std::string& SealText(const std::string& text, std::string& output) const;
  // Opens `sealed` under mKey into `output`, or leaves it empty; returns `output`.
  std::string& UnsealText(const std::string& sealed, std::string& output) const;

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
