// Facts about every directory entry's chain of parents, worked out once for the whole
// directory: whether the chain loops, and how many methods the entry inherits. The check
// and the dump need them for every entry; walking each entry's chain anew would cost the
// square of a long chain's length. Not exported.
#ifndef ZOLVANE_XPCOM_TYPELIB_CHAINS_H
#define ZOLVANE_XPCOM_TYPELIB_CHAINS_H

#include <cstddef>
#include <optional>
#include <vector>

#include "ZolvaneTypelib.h"

namespace zolvane::typelib::detail {

class ParentChains {
 public:
  // Works out every entry's facts, in time and memory in proportion to the directory.
  // aLib must outlive the object and not change meanwhile.
  explicit ParentChains(const Typelib& aLib);

  // aEntry is a 0-based directory position. True when the chain of parents from that
  // resolved entry comes back to an entry it has passed (the entry itself or a later
  // one); false for an unresolved entry.
  bool Loops(std::size_t aEntry) const { return mFacts[aEntry].loops; }
  // What Typelib::InheritedMethodCount gives for the entry at 0-based aEntry.
  std::optional<std::size_t> InheritedMethodCount(std::size_t aEntry) const {
    return mFacts[aEntry].inherited;
  }

 private:
  struct Facts {
    bool loops = false;
    std::optional<std::size_t> inherited;
  };
  std::vector<Facts> mFacts;
};

}  // namespace zolvane::typelib::detail

#endif  // ZOLVANE_XPCOM_TYPELIB_CHAINS_H
