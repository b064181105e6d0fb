// The runtime's registry: the class table (one entry per class ID) and the contract table
// (contract ID -> class ID). Plain tables, no policy: the registrar decides what a
// registration means (HostRuntime.h), the registry only keeps it consistent.
//
// Invariants: a class ID has at most one entry; a contract ID has at most one binding,
// so binding it again replaces the earlier one.
//
// Entries hold references (files, factories). Nothing here releases one while the
// tables are half-changed: what leaves the tables is handed back to the caller, who lets
// it go once the tables are consistent (a factory's destructor may call back in).
#ifndef ZOLVANE_XPCOM_HOSTREGISTRY_H
#define ZOLVANE_XPCOM_HOSTREGISTRY_H

#include "HostRef.h"
#include "HostText.h"
#include "nsID.h"
#include "nsIFactory.h"
#include "nsIFile.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolvane_host {

struct ClassEntry {
  nsCID cid;
  OptionalText description;
  Ref<nsIFile> file;  // where it was registered from (RegisterFactoryLocation)
  OptionalText location;
  OptionalText type;
  Ref<nsIFactory> factory;  // registered directly, or cached on first use
};

using ClassHandle = std::shared_ptr<ClassEntry>;

class HostRegistry {
 public:
  // The whole of both tables, as Snapshot took them. Entries are shared with the live
  // tables, so a factory cached meanwhile stays cached after Restore.
  struct Tables {
    std::vector<ClassHandle> classes;
    std::vector<std::pair<std::string, nsCID>> contracts;
  };

  // The entry of aClass, or null. Valid until the tables next change.
  ClassEntry* FindClass(const nsCID& aClass) const;
  // The class aContractID is bound to, or null. Valid until the tables next change.
  const nsCID* FindContract(const char* aContractID) const;
  // The contract ID bound to aClass that was bound first, or null.
  const std::string* ContractOf(const nsCID& aClass) const;

  // Adds aEntry (whose class must not be in the table).
  void AddClass(ClassHandle aEntry);
  // Takes aClass's entry out (null when there is none); its contracts stay bound.
  ClassHandle TakeClass(const nsCID& aClass);
  // Binds aContractID (nothing for null) to aClass, replacing its earlier binding.
  void BindContract(const char* aContractID, const nsCID& aClass);
  // Unbinds every contract ID bound to aClass.
  void DropContractsOf(const nsCID& aClass);

  // A copy of both tables, and putting such a copy back. Restore returns what the tables
  // held until then, for the caller to release.
  Tables Snapshot() const { return mTables; }
  Tables Restore(Tables aTables) { return std::exchange(mTables, std::move(aTables)); }
  // Empties both tables, returning what they held.
  Tables TakeAll() { return Restore(Tables()); }

 private:
  Tables mTables;
};

}  // namespace zolvane_host

#endif  // ZOLVANE_XPCOM_HOSTREGISTRY_H
