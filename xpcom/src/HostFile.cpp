// The host file object. Contract: HostFile.h.
#include "HostFile.h"

#include "HostRef.h"
#include "nsError.h"

namespace zolvane_host {

namespace {

// Private to this library: lets the runtime recognise its own file objects.
// {5a3c1f0e-7d2b-4e11-9a60-c4b8d3e2f701}
constexpr nsIID kHostFileIID = {
    0x5a3c1f0e, 0x7d2b, 0x4e11, {0x9a, 0x60, 0xc4, 0xb8, 0xd3, 0xe2, 0xf7, 0x01}};

}  // namespace

NS_IMETHODIMP HostFile::QueryInterface(REFNSIID aIID, void** aResult) {
  if (!aResult) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (aIID.Equals(nsISupports::kIID) || aIID.Equals(kHostFileIID)) {
    AddRef();
    *aResult = static_cast<nsIFile*>(this);
    return NS_OK;
  }
  *aResult = nullptr;
  return NS_NOINTERFACE;
}

NS_IMETHODIMP_(nsrefcnt) HostFile::AddRef() { return AtomicAddRef(mRefCnt); }

NS_IMETHODIMP_(nsrefcnt) HostFile::Release() {
  const nsrefcnt count = AtomicReleaseCount(mRefCnt);
  if (count == 0) {
    delete this;
  }
  return count;
}

HostFile* HostFile::From(nsIFile* aFile) {
  void* found = nullptr;
  if (!aFile || NS_FAILED(aFile->QueryInterface(kHostFileIID, &found))) {
    return nullptr;
  }
  auto* file = static_cast<HostFile*>(static_cast<nsIFile*>(found));
  file->Release();  // the caller holds aFile, which keeps it alive
  return file;
}

bool SamePath(nsIFile* aLeft, nsIFile* aRight) {
  if (aLeft == aRight) {
    return true;
  }
  HostFile* left = HostFile::From(aLeft);
  HostFile* right = HostFile::From(aRight);
  return left && right && left->Path() == right->Path();
}

}  // namespace zolvane_host
