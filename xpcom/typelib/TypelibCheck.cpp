// Checking: what a 1.9.2 host would refuse or misread in a decoded typelib (versions,
// indices outside the directory or the argument list, flags and type tags it does not
// know, loops in chains of parents). Contract: ZolvaneTypelib.h (CheckTypelib).
//
// Each descriptor is checked once, however many entries share it, and the chains of
// parents are worked out once for the directory (TypelibChains.h); a problem's text is
// only built when it is to be shown: the others are counted by kind.
#include <array>
#include <limits>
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

// Marks a descriptor that no entry has led to yet. It can't be mistaken for a directory position,
// as no vector grows to that size.
constexpr std::size_t kUnchecked = static_cast<std::size_t>(-1);

// One pass over one typelib: Run walks the directory, Interface, Param and Type go down into each
// descriptor, and whatever they find goes through Add into mReport. Run moves that report out, so
// an object serves for one run only.
class Checker {
 public:
  // aStopAfterFirst: only whether there is a problem, and the first one's line.
  Checker(const Typelib& aLib, std::size_t aShowAtMost, bool aStopAfterFirst = false)
      : mLib(aLib), mChains(aLib), mShowAtMost(aShowAtMost), mStopAfterFirst(aStopAfterFirst) {}

  // aArgs is the parameter count of the method the type belongs to, the bound for the argument
  // numbers a type may carry. An array's element type is checked by recursion against the same
  // bound.
  void Type(const TypeDescriptor& aType, std::size_t aArgs, const Place& aWhere) {
    std::uint8_t tag = aType.TagValue();
    if (tag == static_cast<std::uint8_t>(Tag::kJsval)) {
      Add(ProblemKind::kTypeTag,
          [&] { return aWhere.Text(": type tag 26 (jsval) is unknown to a 1.9 host"); });
    } else if (tag > kLastKnownTag) {
      Add(ProblemKind::kTypeTag, [&] {
        return aWhere.Text(": type tag ") + std::to_string(tag) + " is unknown to a 1.9 host";
      });
    }
    switch (aType.GetTag()) {
      case Tag::kInterface:
        // Directory indices in a typelib count from 1. With three entries, 1 to 3 pass, while 0
        // and 4 are reported.
        if (aType.interfaceIndex == 0 || aType.interfaceIndex > mLib.directory.size()) {
          Add(ProblemKind::kInterfaceIndex, [&] {
            return aWhere.Text(": interface index ") + std::to_string(aType.interfaceIndex) +
                   " is outside the directory (" + std::to_string(mLib.directory.size()) +
                   " entries)";
          });
        }
        break;
      case Tag::kInterfaceIs:
        Arg(aType.argnum, aArgs, aWhere, ": iid_is");
        break;
      case Tag::kArray:
      case Tag::kPStringSizeIs:
      case Tag::kPWStringSizeIs: {
        // The two arguments are checked separately, so one type can add two problems.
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
    // The operands are promoted to int, so the complement sets high bits too; the cast brings the
    // result back to the eight bits of the flags.
    auto unknown = static_cast<std::uint8_t>(aParam.flags & ~flags::kParamKnown);
    if (unknown) {
      Add(ProblemKind::kParamFlags, [&] {
        return aWhere.Text(": param flag bits ") + Hex2(unknown) + " are unknown to a 1.9 host";
      });
    }
    Type(aParam.type, aArgs, aWhere);
  }

  // aEntry supplies the name shown in the texts and the chain of parents to ask about. The
  // descriptor itself may belong to several entries.
  void Interface(std::size_t aEntry, const InterfaceDescriptor& aDesc) {
    const Place where("interface ", Place::kNoNumber, &mLib.directory[aEntry].name,
                      NameStyle::kBare);
    if (aDesc.flags & flags::kInterfaceBuiltinclass) {
      Add(ProblemKind::kInterfaceFlags,
          [&] { return where.Text(": flag builtinclass (0x20) is unknown to a 1.9 host"); });
    }
    // The builtinclass bit is masked out because it has just been reported by name; otherwise it
    // would count twice.
    auto unknown = static_cast<std::uint8_t>(aDesc.flags & ~flags::kInterfaceKnown &
                                             ~flags::kInterfaceBuiltinclass);
    if (unknown) {
      Add(ProblemKind::kInterfaceFlags, [&] {
        return where.Text(": interface flag bits ") + Hex2(unknown) + " are unknown to a 1.9 host";
      });
    }
    // Index 0 means no parent, so only the upper bound is tested. An index outside the directory
    // ends the chain without a loop, which is why the two parent problems exclude each other.
    if (aDesc.parentIndex > mLib.directory.size()) {
      Add(ProblemKind::kParent, [&] {
        return where.Text(": parent index ") + std::to_string(aDesc.parentIndex) +
               " is outside the directory (" + std::to_string(mLib.directory.size()) + " entries)";
      });
    } else if (mChains.Loops(aEntry)) {
      Add(ProblemKind::kParent, [&] { return where.Text(": its chain of parents loops"); });
    }
    // Done is asked between methods, not inside one. A run that stops early may still count
    // further problems of the current method, but the first text is already kept.
    for (std::size_t i = 0; i < aDesc.methods.size() && !Done(); ++i) {
      const MethodDescriptor& m = aDesc.methods[i];
      const Place method(&where, " method ", i, &m.name, NameStyle::kBracketed);
      auto mUnknown = static_cast<std::uint8_t>(m.flags & ~flags::kMethodKnown);
      if (mUnknown) {
        Add(ProblemKind::kMethodFlags, [&] {
          return method.Text(": method flag bits ") + Hex2(mUnknown) + " are unknown to a 1.9 host";
        });
      }
      for (std::size_t p = 0; p < m.params.size(); ++p) {
        Param(m.params[p], m.params.size(), Place(&method, " param ", p));
      }
      // The result's type may name the method's parameters, so it gets the same bound as they do.
      Param(m.result, m.params.size(), Place(&method, " result"));
    }
    // A constant has no arguments: with a bound of 0, any argument number in its type is reported.
    for (const auto& c : aDesc.constants) {
      Type(c.type, 0, Place(&where, " constant ", Place::kNoNumber, &c.name, NameStyle::kBare));
    }
  }

  CheckReport Run() {
    if (!mLib.readable) {
      Add(ProblemKind::kVersion, [&] {
        return "typelib version " + std::to_string(mLib.majorVersion) + "." +
               std::to_string(mLib.minorVersion) + ": a 1.9 host reads no file of major version " +
               std::to_string(kFirstUnreadableMajor) +
               " or more, and would silently read no interface from this one";
      });
      // A member isn't moved implicitly on return; without the move the whole report would be
      // copied.
      return std::move(mReport);
    }
    // Per descriptor: the entry it was checked under, and whether that found a problem.
    std::vector<std::size_t> checkedUnder(mLib.descriptors.size(), kUnchecked);
    std::vector<bool> hadProblems(mLib.descriptors.size(), false);
    for (std::size_t i = 0; i < mLib.directory.size() && !Done(); ++i) {
      const DirectoryEntry& e = mLib.directory[i];
      if (e.name.empty()) {
        Add(ProblemKind::kNoName,
            [&] { return "directory entry #" + std::to_string(i + 1) + " has no name"; });
      }
      const InterfaceDescriptor* d = mLib.DescriptorOf(e);
      // An unresolved entry has no content here, so its name is all that can be checked.
      if (!d) {
        continue;
      }
      const std::size_t index = *e.descriptor;
      // Entries that share a descriptor also share its parent, so the loop answer found under the
      // first one holds for the rest. If entries #1 and #4 share a descriptor with two problems,
      // #1 adds two and #4 adds a single line pointing back to #1.
      if (checkedUnder[index] == kUnchecked) {
        // The total is compared, not the number of shown lines, which stops growing at the limit.
        const std::size_t before = mReport.total;
        Interface(i, *d);
        checkedUnder[index] = i;
        hadProblems[index] = mReport.total != before;
      } else if (hadProblems[index]) {
        Add(ProblemKind::kSharedDescriptor, [&] {
          return "interface " + Shown(e.name) + ": shares the descriptor of directory entry #" +
                 std::to_string(checkedUnder[index] + 1) + " (" +
                 Shown(mLib.directory[checkedUnder[index]].name) +
                 "), whose problems are listed above";
        });
      }
    }
    return std::move(mReport);
  }

 private:
  // aText() builds the problem's line; it is called only for a problem that is shown.
  template <typename Text>
  void Add(ProblemKind aKind, Text&& aText) {
    // The total equals the shown lines plus all the notShown counts. With a limit of 2 and five
    // problems, two texts are kept and three are counted under their kinds.
    ++mReport.total;
    if (mReport.shown.size() < mShowAtMost) {
      mReport.shown.push_back(aText());
    } else {
      ++mReport.notShown[static_cast<std::size_t>(aKind)];
    }
  }
  bool Done() const { return mStopAfterFirst && mReport.total != 0; }
  // Argument numbers count from 0: for a method with two parameters 0 and 1 pass, and 2 is
  // reported.
  void Arg(std::uint8_t aIndex, std::size_t aArgs, const Place& aWhere, const char* aWhat) {
    if (aIndex >= aArgs) {
      Add(ProblemKind::kArgument, [&] {
        return aWhere.Text(aWhat) + " names argument " + std::to_string(aIndex) +
               " of a method with " + std::to_string(aArgs);
      });
    }
  }

  // Held by reference, so the typelib must outlive the checker and stay unchanged during the run.
  const Typelib& mLib;
  const detail::ParentChains mChains;
  const std::size_t mShowAtMost;
  const bool mStopAfterFirst;
  CheckReport mReport;
};

}  // namespace

// The texts are found by position, so a new kind needs its text at the same place. Array slots
// left without one would be null pointers, not the fallback, which only covers values past the
// end.
const char* ProblemKindText(ProblemKind aKind) {
  // In the order of ProblemKind.
  static constexpr std::array<const char*, kProblemKinds> kTexts = {
      "unreadable version",
      "entry without a name",
      "unknown type tag",
      "interface index outside the directory",
      "argument index outside the method",
      "unknown param flags",
      "unknown method flags",
      "unknown interface flags",
      "bad parent",
      "entry sharing a faulty descriptor",
  };
  const auto index = static_cast<std::size_t>(aKind);
  return index < kTexts.size() ? kTexts[index] : "problem";
}

CheckReport CheckTypelib(const Typelib& aTypelib, std::size_t aShowAtMost) {
  return Checker(aTypelib, aShowAtMost).Run();
}

// A limit of 1 keeps the first text, and stopping early spares the rest of the directory.
std::optional<std::string> FirstProblem(const Typelib& aTypelib) {
  CheckReport report = Checker(aTypelib, 1, true).Run();
  if (report.shown.empty()) {
    return std::nullopt;
  }
  return std::move(report.shown.front());
}

// With no practical limit each problem's text is built, so nothing ends up only counted.
std::vector<std::string> CheckTypelib(const Typelib& aTypelib) {
  return CheckTypelib(aTypelib, std::numeric_limits<std::size_t>::max()).shown;
}

}  // namespace zolvane::typelib
