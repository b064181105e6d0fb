// Comparing: where a typelib's description of an interface differs from what a program
// built for it expects. Contract: ZolvaneTypelib.h (CompareInterface).
#include <algorithm>

#include "TypelibText.h"
#include "ZolvaneTypelib.h"

namespace zolvane::typelib {
namespace {

using detail::Escaped;
using detail::Hex2;
using detail::Shown;

// Renders the expected side in the same flags/type order and hex form that CompareInterface uses
// for the typelib's side, so the two pairs line up in one message.
std::string ExpectedText(const ExpectedParam& aParam) {
  return Hex2(aParam.flags) + "/" + Hex2(aParam.type);
}

// The expected method rendered as the typelib's would be, for the message.
std::string ExpectedSignature(const ExpectedMethod& aMethod) {
  // Only the name and each parameter's flags and type prefix are filled in; all else keeps its
  // default. The signature is then rendered against an empty Typelib, so an interface parameter
  // cannot be resolved to a name here and shows as an index label.
  MethodDescriptor m;
  m.name = Name(aMethod.name);
  for (const auto& p : aMethod.params) {
    ParamDescriptor d;
    d.flags = p.flags;
    d.type.prefix = p.type;
    m.params.push_back(d);
  }
  return MethodSignature(Typelib(), m);
}

}  // namespace

std::string CompareInterface(const Typelib& aTypelib, const ExpectedInterface& aExpected) {
  const std::string name = Escaped(aExpected.name);
  const DirectoryEntry* entry = nullptr;
  // The IID decides which entry is compared, not the name. If several entries carry the same IID,
  // the first one is taken.
  for (const auto& e : aTypelib.directory) {
    if (e.iid == aExpected.iid) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    // A lookup by name only improves the message: it tells an interface whose IID has changed from
    // one that is absent altogether.
    const DirectoryEntry* byName = aTypelib.FindByName(aExpected.name);
    if (byName) {
      return name + ": the typelib gives it the IID {" + byName->iid.ToString() +
             "}, the description {" + aExpected.iid.ToString() + "}";
    }
    return name + " {" + aExpected.iid.ToString() + "}: not in the typelib";
  }
  const InterfaceDescriptor* d = aTypelib.DescriptorOf(*entry);
  if (!d) {
    return name + ": the typelib names it but does not describe it (unresolved)";
  }
  if (entry->name != aExpected.name) {
    return name + ": the typelib calls {" + entry->iid.ToString() + "} " + Shown(entry->name);
  }
  // EntryAt gives null for index 0 as well as for an index past the directory, so both read as
  // "none". The parent must be nsISupports itself, recognised by IID. The slot numbers further
  // down rely on this, since they add only kSupportsMethodCount.
  const DirectoryEntry* parent = aTypelib.EntryAt(d->parentIndex);
  if (!parent || parent->iid.bytes != kSupportsIidBytes) {
    return name + ": its parent in the typelib is " +
           (parent ? Shown(parent->name) : std::string("none")) + ", not nsISupports";
  }
  if (((d->flags & flags::kInterfaceScriptable) != 0) != aExpected.scriptable) {
    return name + std::string(": the typelib marks it ") +
           (aExpected.scriptable ? "not scriptable" : "scriptable");
  }
  if (!d->constants.empty()) {
    return name + ": the typelib gives it " + std::to_string(d->constants.size()) +
           " constants, the description none";
  }
  // Methods are compared before the counts, so a method inserted in the middle is reported at the
  // first position where the two sides part, not merely as a different total.
  const std::size_t common = std::min(d->methods.size(), aExpected.methods.size());
  for (std::size_t i = 0; i < common; ++i) {
    const MethodDescriptor& t = d->methods[i];
    const ExpectedMethod& e = aExpected.methods[i];
    const std::string where = name + " method " + std::to_string(i) + " (slot " +
                              std::to_string(kSupportsMethodCount + i) + "): ";
    // Any method flag counts as a difference, and the result must be a plain uint32 without flags,
    // which the dump calls nsresult. The equal parameter counts tested here are what make the
    // indexing in the next loop valid.
    bool same = t.name == e.name && t.flags == 0 && t.params.size() == e.params.size() &&
                t.result.flags == 0 &&
                t.result.type.prefix == static_cast<std::uint8_t>(Tag::kUint32);
    for (std::size_t p = 0; same && p < e.params.size(); ++p) {
      same = t.params[p].flags == e.params[p].flags && t.params[p].type.prefix == e.params[p].type;
    }
    if (!same) {
      std::string detail = where + "the typelib has " + MethodSignature(aTypelib, t) +
                           " where the description has " + ExpectedSignature(e);
      // Two signatures can read alike although their bytes differ, because TypeText does not spell
      // out every prefix bit. When name and count agree, the first differing parameter is
      // therefore added in hex. If only the method's flags or result differ, nothing is added.
      if (t.params.size() == e.params.size() && t.name == e.name) {
        for (std::size_t p = 0; p < e.params.size(); ++p) {
          if (t.params[p].flags != e.params[p].flags ||
              t.params[p].type.prefix != e.params[p].type) {
            detail += " (param " + std::to_string(p) + ": flags/type " + Hex2(t.params[p].flags) +
                      "/" + Hex2(t.params[p].type.prefix) + ", expected " +
                      ExpectedText(e.params[p]) + ")";
            break;
          }
        }
      }
      return detail;
    }
  }
  // Reached only when all the methods both sides have in common agree, so the difference is extra
  // methods at the end of one side.
  if (d->methods.size() != aExpected.methods.size()) {
    return name + ": the typelib has " + std::to_string(d->methods.size()) +
           " methods, the description " + std::to_string(aExpected.methods.size());
  }
  // An empty string means that no difference was found.
  return std::string();
}

}  // namespace zolvane::typelib
