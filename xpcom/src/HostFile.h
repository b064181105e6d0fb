// The host's file object: the nsIFile handed to a component's NSGetModule and
// RegisterSelf, and made by ZolvaneHost_NewFile. It carries a path and nothing else; the
// runtime recognises its own files by a private interface ID.
#ifndef ZOLVANE_XPCOM_HOSTFILE_H
#define ZOLVANE_XPCOM_HOSTFILE_H

#include "nsIFile.h"

#include <string>

namespace zolvane_host {

class HostFile final : public nsIFile {
 public:
  // The path is kept as given, not resolved.
  explicit HostFile(std::string aPath) : mPath(std::move(aPath)) {}
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // nsISupports and the private interface; nothing else. Atomic count.
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override;
  NS_IMETHOD_(nsrefcnt) AddRef() override;
  NS_IMETHOD_(nsrefcnt) Release() override;

  const std::string& Path() const { return mPath; }

  // The host file behind aFile, or null (for null or a foreign file); adds no reference,
  // so it is valid as long as the caller holds aFile.
  static HostFile* From(nsIFile* aFile);

 private:
  ~HostFile() = default;

  PRInt32 mRefCnt = 0;
  std::string mPath;
};

// True when both are the same object, or host files with equal paths (as strings).
bool SamePath(nsIFile* aLeft, nsIFile* aRight);

}  // namespace zolvane_host

#endif  // ZOLVANE_XPCOM_HOSTFILE_H
