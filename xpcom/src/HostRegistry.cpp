// The class and contract tables. Contract: HostRegistry.h.
#include "HostRegistry.h"

namespace zolvane_host {

// Keeps both tables as vectors searched from the front, in the order entries were added. Lookups
// return borrowed pointers into the tables, while TakeClass hands ownership out, so the caller
// chooses when references are released.
ClassEntry* HostRegistry::FindClass(const nsCID& aClass) const {
  for (const ClassHandle& entry : mTables.classes) {
    if (entry->cid.Equals(aClass)) {
      return entry.get();
    }
  }
  return nullptr;
}

const nsCID* HostRegistry::FindContract(const char* aContractID) const {
  for (const auto& binding : mTables.contracts) {
    if (binding.first == aContractID) {
      return &binding.second;
    }
  }
  return nullptr;
}

const std::string* HostRegistry::ContractOf(const nsCID& aClass) const {
  for (const auto& binding : mTables.contracts) {
    if (binding.second.Equals(aClass)) {
      return &binding.first;
    }
  }
  return nullptr;
}

void HostRegistry::AddClass(ClassHandle aEntry) { mTables.classes.push_back(std::move(aEntry)); }

ClassHandle HostRegistry::TakeClass(const nsCID& aClass) {
  auto& classes = mTables.classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if ((*it)->cid.Equals(aClass)) {
      // Moved out before the erase, so the slot is empty by then and no entry is destroyed while
      // the vector shifts.
      ClassHandle entry = std::move(*it);
      classes.erase(it);
      return entry;
    }
  }
  return nullptr;
}

void HostRegistry::BindContract(const char* aContractID, const nsCID& aClass) {
  if (!aContractID) {
    return;
  }
  auto& contracts = mTables.contracts;
  for (auto it = contracts.begin(); it != contracts.end();) {
    // Erase returns the next position, so stepping on after it would skip a binding.
    it = it->first == aContractID ? contracts.erase(it) : it + 1;
  }
  // Rebinding moves an ID to the end: after "a", "b" and "a" again for one class, ContractOf gives
  // "b".
  contracts.emplace_back(aContractID, aClass);
}

void HostRegistry::DropContractsOf(const nsCID& aClass) {
  auto& contracts = mTables.contracts;
  for (auto it = contracts.begin(); it != contracts.end();) {
    it = it->second.Equals(aClass) ? contracts.erase(it) : it + 1;
  }
}

}  // namespace zolvane_host
