// The directory's chains of parents, worked out once. Contract: TypelibChains.h.
#include "TypelibChains.h"

namespace zolvane::typelib::detail {

namespace {

enum class State : unsigned char { kUnvisited, kOnPath, kDone };

}  // namespace

ParentChains::ParentChains(const Typelib& aLib) : mFacts(aLib.directory.size()) {
  const std::size_t count = aLib.directory.size();
  std::vector<State> state(count, State::kUnvisited);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < count; ++start) {
    if (state[start] != State::kUnvisited || !aLib.DescriptorOf(aLib.directory[start])) {
      continue;
    }
    // Follow resolved parents not yet worked out, then settle the path from its end back.
    // Each entry joins a path once, so the whole directory costs one pass.
    path.clear();
    std::size_t at = start;
    Facts end;  // the facts of the entry the path's last entry has as its parent
    for (;;) {
      state[at] = State::kOnPath;
      path.push_back(at);
      const InterfaceDescriptor* d = aLib.DescriptorOf(aLib.directory[at]);
      if (d->parentIndex == 0) {
        end.inherited = 0;
        break;
      }
      const DirectoryEntry* parent = aLib.EntryAt(d->parentIndex);
      if (!parent) {
        break;  // a bad index: the chain breaks
      }
      const std::size_t next = d->parentIndex - 1u;
      const InterfaceDescriptor* pd = aLib.DescriptorOf(*parent);
      if (!pd) {
        if (parent->iid.bytes == kSupportsIidBytes) {
          end.inherited = kSupportsMethodCount;
        }
        break;
      }
      if (state[next] == State::kOnPath) {
        end.loops = true;  // every entry on the path leads into this cycle
        break;
      }
      if (state[next] == State::kDone) {
        end.loops = mFacts[next].loops;
        if (mFacts[next].inherited) {
          end.inherited = *mFacts[next].inherited + pd->methods.size();
        }
        break;
      }
      at = next;
    }
    // Walk back: an entry's facts follow from its parent's, the next one up the path.
    for (std::size_t k = path.size(); k-- > 0;) {
      const std::size_t entry = path[k];
      mFacts[entry] = end;
      state[entry] = State::kDone;
      if (k > 0 && end.inherited) {
        end.inherited = *end.inherited + aLib.DescriptorOf(aLib.directory[entry])->methods.size();
      }
    }
  }
}

}  // namespace zolvane::typelib::detail
