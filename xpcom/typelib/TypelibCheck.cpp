// Checking: what a 1.9.2 host would refuse or misread in a decoded typelib (versions,
// indices outside the directory or the argument list, flags and type tags it does not
// know, loops in chains of parents). Contract: ZolvaneTypelib.h (CheckTypelib).
//
// Each descriptor is checked once, however many entries share it, and the chains of
// parents are worked out once for the directory (TypelibChains.h); a problem's text is
// only built when there is a problem.
#include <utility>

#include "TypelibChains.h"
#include "TypelibText.h"
#include "ZolvaneTypelib.h"

namespace zolvane::typelib {
namespace {

using detail::Hex2;
using detail::Place;
using detail::Shown;
using NameStyle = detail::Place::NameStyle;

constexpr std::size_t kUnchecked = static_cast<std::size_t>(-1);

class Checker {
 public:
  explicit Checker(const Typelib& aLib) : mLib(aLib), mChains(aLib) {}

  void Type(const TypeDescriptor& aType, std::size_t aArgs, const Place& aWhere) {
    std::uint8_t tag = aType.TagValue();
    if (tag == static_cast<std::uint8_t>(Tag::kJsval)) {
      Add(aWhere.Text(": type tag 26 (jsval) is unknown to a 1.9 host"));
    } else if (tag > kLastKnownTag) {
      Add(aWhere.Text(": type tag ") + std::to_string(tag) + " is unknown to a 1.9 host");
    }
    switch (aType.GetTag()) {
      case Tag::kInterface:
        if (aType.interfaceIndex == 0 || aType.interfaceIndex > mLib.directory.size()) {
          Add(aWhere.Text(": interface index ") + std::to_string(aType.interfaceIndex) +
              " is outside the directory (" + std::to_string(mLib.directory.size()) + " entries)");
        }
        break;
      case Tag::kInterfaceIs:
        Arg(aType.argnum, aArgs, aWhere, ": iid_is");
        break;
      case Tag::kArray:
      case Tag::kPStringSizeIs:
      case Tag::kPWStringSizeIs: {
        Arg(aType.argnum, aArgs, aWhere, ": size_is");
        Arg(aType.argnum2, aArgs, aWhere, ": length_is");
        const Place element(&aWhere, " array element");
        for (const auto& e : aType.element) {
          Type(e, aArgs, element);
        }
        break;
      }
      default:
        break;
    }
  }

  void Param(const ParamDescriptor& aParam, std::size_t aArgs, const Place& aWhere) {
    auto unknown = static_cast<std::uint8_t>(aParam.flags & ~flags::kParamKnown);
    if (unknown) {
      Add(aWhere.Text(": param flag bits ") + Hex2(unknown) + " are unknown to a 1.9 host");
    }
    Type(aParam.type, aArgs, aWhere);
  }

  void Interface(std::size_t aEntry, const InterfaceDescriptor& aDesc) {
    const Place where("interface ", Place::kNoNumber, &mLib.directory[aEntry].name,
                      NameStyle::kBare);
    if (aDesc.flags & flags::kInterfaceBuiltinclass) {
      Add(where.Text(": flag builtinclass (0x20) is unknown to a 1.9 host"));
    }
    auto unknown = static_cast<std::uint8_t>(aDesc.flags & ~flags::kInterfaceKnown &
                                             ~flags::kInterfaceBuiltinclass);
    if (unknown) {
      Add(where.Text(": interface flag bits ") + Hex2(unknown) + " are unknown to a 1.9 host");
    }
    if (aDesc.parentIndex > mLib.directory.size()) {
      Add(where.Text(": parent index ") + std::to_string(aDesc.parentIndex) +
          " is outside the directory (" + std::to_string(mLib.directory.size()) + " entries)");
    } else if (mChains.Loops(aEntry)) {
      Add(where.Text(": its chain of parents loops"));
    }
    for (std::size_t i = 0; i < aDesc.methods.size(); ++i) {
      const MethodDescriptor& m = aDesc.methods[i];
      const Place method(&where, " method ", i, &m.name, NameStyle::kBracketed);
      auto mUnknown = static_cast<std::uint8_t>(m.flags & ~flags::kMethodKnown);
      if (mUnknown) {
        Add(method.Text(": method flag bits ") + Hex2(mUnknown) + " are unknown to a 1.9 host");
      }
      for (std::size_t p = 0; p < m.params.size(); ++p) {
        Param(m.params[p], m.params.size(), Place(&method, " param ", p));
      }
      Param(m.result, m.params.size(), Place(&method, " result"));
    }
    for (const auto& c : aDesc.constants) {
      Type(c.type, 0, Place(&where, " constant ", Place::kNoNumber, &c.name, NameStyle::kBare));
    }
  }

  std::vector<std::string> Run() {
    if (!mLib.readable) {
      Add("typelib version " + std::to_string(mLib.majorVersion) + "." +
          std::to_string(mLib.minorVersion) + ": a 1.9 host reads no file of major version " +
          std::to_string(kFirstUnreadableMajor) +
          " or more, and would silently read no interface from this one");
      return std::move(mProblems);
    }
    // Per descriptor: the entry it was checked under, and whether that found a problem.
    std::vector<std::size_t> checkedUnder(mLib.descriptors.size(), kUnchecked);
    std::vector<bool> hadProblems(mLib.descriptors.size(), false);
    for (std::size_t i = 0; i < mLib.directory.size(); ++i) {
      const DirectoryEntry& e = mLib.directory[i];
      if (e.name.empty()) {
        Add("directory entry #" + std::to_string(i + 1) + " has no name");
      }
      const InterfaceDescriptor* d = mLib.DescriptorOf(e);
      if (!d) {
        continue;
      }
      const std::size_t index = *e.descriptor;
      if (checkedUnder[index] == kUnchecked) {
        const std::size_t before = mProblems.size();
        Interface(i, *d);
        checkedUnder[index] = i;
        hadProblems[index] = mProblems.size() != before;
      } else if (hadProblems[index]) {
        Add("interface " + Shown(e.name) + ": shares the descriptor of directory entry #" +
            std::to_string(checkedUnder[index] + 1) + " (" +
            Shown(mLib.directory[checkedUnder[index]].name) + "), whose problems are listed above");
      }
    }
    return std::move(mProblems);
  }

 private:
  void Add(std::string aProblem) { mProblems.push_back(std::move(aProblem)); }
  void Arg(std::uint8_t aIndex, std::size_t aArgs, const Place& aWhere, const char* aWhat) {
    if (aIndex >= aArgs) {
      Add(aWhere.Text(aWhat) + " names argument " + std::to_string(aIndex) + " of a method with " +
          std::to_string(aArgs));
    }
  }

  const Typelib& mLib;
  const detail::ParentChains mChains;
  std::vector<std::string> mProblems;
};

}  // namespace

std::vector<std::string> CheckTypelib(const Typelib& aTypelib) { return Checker(aTypelib).Run(); }

}  // namespace zolvane::typelib
