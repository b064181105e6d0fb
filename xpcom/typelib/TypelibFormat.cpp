// Formatting for a person: type, flag and method texts, and the whole typelib's dump.
// Contract: ZolvaneTypelib.h (TypeText to FormatTypelib).
//
// The dump grows in proportion to the file: names are shown cut (TypelibText.h), a
// descriptor shared by several entries is shown once, and slot numbers come from chains
// of parents worked out once (TypelibChains.h). It is handed on in pieces as it is made,
// never held whole: a file of 16 MB may dump to gigabytes.
#include <array>
#include <utility>

#include "TypelibChains.h"
#include "TypelibText.h"
#include "ZolvaneTypelib.h"

namespace zolvane::typelib {
namespace {

using detail::Cut;
using detail::Hex2;
using detail::Quoted;
using detail::Shown;

// Indexed by tag (typelib-facts 2.7): the IDL spelling where there is one.
const std::array<const char*, 27> kTypeNames = {
    "int8",     "short",          "long",          "long long",
    "octet",    "unsigned short", "unsigned long", "unsigned long long",
    "float",    "double",         "boolean",       "char",
    "wchar",    "void",           "nsIID",         "DOMString",
    "string",   "wstring",        "interface",     "nsQIResult",
    "array",    "string",         "wstring",       "AUTF8String",
    "ACString", "AString",        "jsval"};

// The largest size_t, which no directory index can reach, so it can mark a descriptor as not yet
// shown.
constexpr std::size_t kNotShown = static_cast<std::size_t>(-1);

// The dump's text on its way to the sink: gathered into pieces of about kPieceBytes.
class Out {
 public:
  // 64 KiB, or 65536 bytes. This is the size that triggers a flush, not an upper limit on a piece.
  static constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

  // The extra 4096 bytes leave room for the text that crosses the threshold, so the buffer seldom
  // has to grow.
  Out(DumpSink aSink, void* aContext) : mSink(aSink), mContext(aContext) {
    mPiece.reserve(kPieceBytes + 4096);
  }

  // The text is appended whole before the size is tested, so a piece may run past kPieceBytes but
  // an appended text is never split between two pieces.
  Out& operator+=(std::string_view aText) {
    mPiece += aText;
    if (mPiece.size() >= kPieceBytes) {
      Flush();
    }
    return *this;
  }
  // Hands on what is gathered; false once the sink has refused a piece (nothing more is
  // handed on then).
  bool Flush() {
    // mOk only ever goes from true to false, so one refusal stops all later calls to the sink. An
    // empty piece is not handed on.
    if (mOk && !mPiece.empty()) {
      mOk = mSink(mContext, mPiece);
    }
    // Cleared even after a refusal, so that text still being appended by a loop on its way out
    // cannot pile up in memory.
    mPiece.clear();
    return mOk;
  }
  bool Ok() const { return mOk; }

 private:
  DumpSink mSink;
  void* mContext;
  std::string mPiece;
  bool mOk = true;
};

std::string Join(const std::vector<std::string>& aWords) {
  std::string out;
  for (const auto& w : aWords) {
    if (!out.empty()) {
      out += ' ';
    }
    out += w;
  }
  return out;
}

// Words come out in the order of aNames, not of the bits. Bits outside aKnown are gathered into
// one word, so no set bit is lost as long as each known bit has a name. With aFlags 0x05 and
// aKnown 0x04, the name for 0x04 is followed by unknown(0x01).
std::string Bits(std::uint8_t aFlags, std::uint8_t aKnown,
                 const std::vector<std::pair<std::uint8_t, const char*>>& aNames) {
  std::vector<std::string> words;
  for (const auto& [bit, name] : aNames) {
    if (aFlags & bit) {
      words.push_back(name);
    }
  }
  auto unknown = static_cast<std::uint8_t>(aFlags & ~aKnown);
  if (unknown) {
    words.push_back("unknown(" + Hex2(unknown) + ")");
  }
  return Join(words);
}

// "0x80 scriptable", or "0x00" alone when no flag is set.
std::string FlagsField(std::uint8_t aFlags, const std::string& aText) {
  return aText.empty() ? Hex2(aFlags) : Hex2(aFlags) + " " + aText;
}

// aIndex is 1-based, as in the file, and so matches the # numbers of the dump's directory list. An
// index outside the directory is still shown, so a damaged reference remains visible.
std::string EntryLabel(const Typelib& aLib, std::size_t aIndex) {
  const DirectoryEntry* e = aLib.EntryAt(aIndex);
  if (!e) {
    return "#" + std::to_string(aIndex) + " (outside the directory)";
  }
  return "#" + std::to_string(aIndex) + " " + Shown(e->name);
}

// One described interface: parent, flags, methods with their slots, constants.
void FormatDescriptor(const Typelib& aLib, const InterfaceDescriptor& aDesc,
                      std::optional<std::size_t> aFirst, Out& aOut) {
  aOut += "  parent: " + (aDesc.parentIndex ? EntryLabel(aLib, aDesc.parentIndex) : "none") + "\n";
  aOut += "  flags: " + FlagsField(aDesc.flags, InterfaceFlagsText(aDesc.flags)) + "\n";
  aOut += "  methods: " + std::to_string(aDesc.methods.size());
  // aFirst is the number of inherited methods, and so the slot of the first own method. With 3
  // inherited and 4 own methods the range is 3 to 6. An interface without methods is left out, as
  // its range would end before it starts.
  if (aFirst && !aDesc.methods.empty()) {
    aOut += " (slots " + std::to_string(*aFirst) + " to " +
            std::to_string(*aFirst + aDesc.methods.size() - 1) + ")";
  }
  aOut += "\n";
  // Ok() is asked once per method, so that a refusing sink ends a long interface early.
  for (std::size_t m = 0; m < aDesc.methods.size() && aOut.Ok(); ++m) {
    const MethodDescriptor& md = aDesc.methods[m];
    // Without a usable chain of parents the real slot is unknown, so methods are numbered from 0
    // within the interface and labelled "local" to keep the two apart.
    aOut += "    " +
            (aFirst ? "slot " + std::to_string(*aFirst + m) : "local " + std::to_string(m)) + ": " +
            MethodSignature(aLib, md) + "\n";
    aOut += "      flags " + FlagsField(md.flags, MethodFlagsText(md.flags)) + "\n";
    for (std::size_t p = 0; p < md.params.size(); ++p) {
      const ParamDescriptor& pd = md.params[p];
      aOut += "      param " + std::to_string(p) + ": flags " +
              FlagsField(pd.flags, ParamFlagsText(pd.flags)) + ", type " + Hex2(pd.type.prefix) +
              " " + TypeText(aLib, pd.type) + "\n";
    }
    // An unflagged uint32 result is shown as nsresult. Any other result, including a uint32 with
    // pointer bits or parameter flags, goes through TypeText. CompareInterface demands this same
    // form of result.
    bool nsresult =
        md.result.flags == 0 && md.result.type.prefix == static_cast<std::uint8_t>(Tag::kUint32);
    aOut += "      result: flags " + Hex2(md.result.flags) + ", type " +
            Hex2(md.result.type.prefix) + " " +
            (nsresult ? std::string("nsresult") : TypeText(aLib, md.result.type)) + "\n";
  }
  aOut += "  constants: " + std::to_string(aDesc.constants.size()) + "\n";
  for (const auto& c : aDesc.constants) {
    aOut +=
        "    const " + TypeText(aLib, c.type) + " " + Shown(c.name) + " = " + c.ValueText() + "\n";
  }
}

}  // namespace

// Gives the readable form of a type, calling itself for array elements. The tag is checked first
// because it indexes kTypeNames, which ends at kJsval. ReadTypelib rejects larger tags, so that
// branch serves descriptors made in some other way.
std::string TypeText(const Typelib& aTypelib, const TypeDescriptor& aType) {
  std::uint8_t tag = aType.TagValue();
  if (tag > static_cast<std::uint8_t>(Tag::kJsval)) {
    return "tag " + std::to_string(tag);
  }
  std::string name = kTypeNames[tag];
  switch (aType.GetTag()) {
    case Tag::kVoid:
      return aType.IsPointer() ? "void*" : name;
    case Tag::kIID:
      // The reference test comes first, so a type with both properties reads as nsIIDRef.
      return aType.IsReference() ? "nsIIDRef" : aType.IsPointer() ? "nsIIDPtr" : name;
    case Tag::kInterface: {
      // An entry that is missing or has no name falls back to its index label, so the reader can
      // still find it in the directory list.
      const DirectoryEntry* e = aTypelib.EntryAt(aType.interfaceIndex);
      if (e && !e->name.empty()) {
        return Shown(e->name);
      }
      return "interface " + EntryLabel(aTypelib, aType.interfaceIndex);
    }
    case Tag::kInterfaceIs:
      return "nsQIResult iid_is(arg " + std::to_string(aType.argnum) + ")";
    case Tag::kArray:
      // An array of long with argnum 0 and argnum2 1 gives "long[] size_is(arg 0) length_is(arg
      // 1)". A descriptor without an element shows "?" instead of reading past the empty vector.
      // For decoded files the recursion is bounded, since the reader limits nesting to
      // kMaxArrayNesting.
      return (aType.element.empty() ? std::string("?") : TypeText(aTypelib, aType.element[0])) +
             "[] size_is(arg " + std::to_string(aType.argnum) + ") length_is(arg " +
             std::to_string(aType.argnum2) + ")";
    // The table has the same spelling for these as for the unsized strings, so the argument
    // numbers are what tells them apart in the dump.
    case Tag::kPStringSizeIs:
    case Tag::kPWStringSizeIs:
      return name + " size_is(arg " + std::to_string(aType.argnum) + ") length_is(arg " +
             std::to_string(aType.argnum2) + ")";
    default:
      return name;
  }
}

std::string ParamFlagsText(std::uint8_t aFlags) {
  return Bits(aFlags, flags::kParamKnown,
              {{flags::kParamIn, "in"},
               {flags::kParamOut, "out"},
               {flags::kParamRetval, "retval"},
               {flags::kParamShared, "shared"},
               {flags::kParamDipper, "dipper"},
               {flags::kParamOptional, "optional"}});
}

std::string MethodFlagsText(std::uint8_t aFlags) {
  return Bits(aFlags, flags::kMethodKnown,
              {{flags::kMethodGetter, "getter"},
               {flags::kMethodSetter, "setter"},
               {flags::kMethodNotxpcom, "notxpcom"},
               {flags::kMethodConstructor, "constructor"},
               {flags::kMethodHidden, "hidden"}});
}

std::string InterfaceFlagsText(std::uint8_t aFlags) {
  // The builtinclass bit is added to the known mask so that it appears by name and not a second
  // time as an unknown bit.
  return Bits(aFlags, flags::kInterfaceKnown | flags::kInterfaceBuiltinclass,
              {{flags::kInterfaceScriptable, "scriptable"},
               {flags::kInterfaceFunction, "function"},
               {flags::kInterfaceBuiltinclass, "builtinclass"}});
}

// Builds an IDL-like line from a method: annotations, result, name, then parameters by direction
// and type without names. Unknown flag bits are not shown here; the dump's separate flags lines
// carry them.
std::string MethodSignature(const Typelib& aTypelib, const MethodDescriptor& aMethod) {
  std::vector<std::string> annotations;
  if (aMethod.flags & flags::kMethodGetter) annotations.push_back("getter");
  if (aMethod.flags & flags::kMethodSetter) annotations.push_back("setter");
  if (aMethod.flags & flags::kMethodNotxpcom) annotations.push_back("notxpcom");
  if (aMethod.flags & flags::kMethodHidden) annotations.push_back("noscript");
  if (aMethod.flags & flags::kMethodConstructor) annotations.push_back("constructor");

  // For a notxpcom method the declared result is the real one, and all parameters stay in the
  // list. Otherwise a last parameter marked retval becomes the result and is dropped from the
  // list: (in long, out retval boolean) reads as "boolean name(in long)". A retval in any other
  // position is printed as an ordinary parameter.
  std::size_t shown = aMethod.params.size();
  std::string result = "void";
  if (aMethod.flags & flags::kMethodNotxpcom) {
    result = TypeText(aTypelib, aMethod.result.type);
  } else if (!aMethod.params.empty() && (aMethod.params.back().flags & flags::kParamRetval)) {
    result = TypeText(aTypelib, aMethod.params.back().type);
    --shown;
  }
  std::string out;
  if (!annotations.empty()) {
    out += "[";
    for (std::size_t i = 0; i < annotations.size(); ++i) {
      out += (i ? ", " : "") + annotations[i];
    }
    out += "] ";
  }
  out += result + " " + Shown(aMethod.name) + "(";
  for (std::size_t i = 0; i < shown; ++i) {
    const ParamDescriptor& p = aMethod.params[i];
    std::uint8_t f = p.flags;
    // A dipper is declared out (the caller owns the string the callee fills in).
    bool in = (f & flags::kParamIn) && !(f & flags::kParamDipper);
    // A dipper counts as out whatever its in bit says, so one flagged only in and dipper prints
    // "out", never "inout".
    bool out_ = (f & flags::kParamOut) || (f & flags::kParamDipper);
    out += i ? ", " : "";
    if (f & flags::kParamOptional) out += "[optional] ";
    if (f & flags::kParamShared) out += "[shared] ";
    // A parameter with none of these bits gets no direction word at all, which shows that the file
    // gave none.
    out += in && out_ ? "inout " : out_ ? "out " : in ? "in " : "";
    out += TypeText(aTypelib, p.type);
  }
  return out + ")";
}

// Writes header, annotations, directory and then interfaces. The loops stop once the sink refuses,
// and the final Flush both hands on the last partial piece and reports any earlier refusal, so its
// result holds for the whole dump.
bool WriteTypelib(const Typelib& aTypelib, DumpSink aSink, void* aContext) {
  const Typelib& t = aTypelib;
  Out out(aSink, aContext);
  // The directory offset is 1-based with 0 for none, so 1 is taken off to show a byte position.
  // The data pool offset is already a position and is printed as it stands.
  out += "header: typelib version " + std::to_string(t.majorVersion) + "." +
         std::to_string(t.minorVersion) + ", " + std::to_string(t.numInterfaces) + " interfaces, " +
         std::to_string(t.fileLength) + " bytes, directory at byte " +
         (t.directoryOffset ? std::to_string(t.directoryOffset - 1u) : "(none)") +
         ", data pool at byte " + std::to_string(t.dataPoolOffset) + "\n";
  // The reader stops after the header for such a version, so the remaining lists are empty and
  // would only suggest an empty typelib.
  if (!t.readable) {
    out += "version " + std::to_string(t.majorVersion) + "." + std::to_string(t.minorVersion) +
           ": a 1.9 host would silently read no interface from this file, so nothing "
           "after the header is read\n";
    return out.Flush();
  }
  out += "annotations: " + std::to_string(t.annotations.size()) + "\n";
  for (std::size_t i = 0; i < t.annotations.size() && out.Ok(); ++i) {
    const Annotation& a = t.annotations[i];
    out += "  " + std::to_string(i) + ": " + Hex2(a.flags);
    if (a.flags & flags::kAnnotationPrivate) {
      out += " private, creator " + Quoted(a.creator) + ", data " + Quoted(a.privateData);
    } else {
      out += " empty";
    }
    out += (a.flags & flags::kAnnotationLast) ? " (last)\n" : "\n";
  }
  out += "directory: " + std::to_string(t.directory.size()) + " entries\n";
  for (std::size_t i = 0; i < t.directory.size() && out.Ok(); ++i) {
    const DirectoryEntry& e = t.directory[i];
    // Numbered from 1, so that these labels agree with parent and interface indexes, which
    // EntryLabel prints.
    out += "  #" + std::to_string(i + 1) + " {" + e.iid.ToString() + "} " + Shown(e.name);
    if (!e.nameSpace.empty()) out += " namespace " + Cut(e.nameSpace.View());
    out += e.descriptor ? "  resolved\n" : "  [unresolved]\n";
  }
  const detail::ParentChains chains(t);
  // Per descriptor: the 0-based entry it was shown under.
  std::vector<std::size_t> shownUnder(t.descriptors.size(), kNotShown);
  for (std::size_t i = 0; i < t.directory.size() && out.Ok(); ++i) {
    const DirectoryEntry& e = t.directory[i];
    const InterfaceDescriptor* d = t.DescriptorOf(e);
    if (!d) {
      continue;
    }
    out += "\ninterface " + Shown(e.name) + " {" + e.iid.ToString() + "}\n";
    // DescriptorOf has just returned a descriptor, so the index is set and within shownUnder. This
    // is a reference: assigning to it below records the entry for later ones. If #2 and #5 share a
    // descriptor, #2 stores 1 and is shown in full, and #5 then prints 1 + 1, pointing back to #2.
    std::size_t& under = shownUnder[*e.descriptor];
    if (under != kNotShown) {
      // Everything the dump shows of an interface, its slots included, follows from the
      // descriptor alone.
      out += "  the descriptor of " + EntryLabel(t, under + 1) + ", shown above\n";
      continue;
    }
    under = i;
    FormatDescriptor(t, *d, chains.InheritedMethodCount(i), out);
  }
  return out.Flush();
}

// Collects the pieces into one string, so unlike WriteTypelib it needs memory for the whole dump.
// The sink always accepts, which is why the result of WriteTypelib can be ignored.
std::string FormatTypelib(const Typelib& aTypelib) {
  std::string whole;
  WriteTypelib(
      aTypelib,
      [](void* aWhole, std::string_view aPiece) {
        static_cast<std::string*>(aWhole)->append(aPiece);
        return true;
      },
      &whole);
  return whole;
}

}  // namespace zolvane::typelib
