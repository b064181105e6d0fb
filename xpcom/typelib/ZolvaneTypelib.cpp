// Typelib reader: see ZolvaneTypelib.h for the contract.
#include "ZolvaneTypelib.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <utility>

namespace zolvane::typelib {
namespace {

// Thrown inside ReadTypelib only, and caught there: the message of a malformed file.
struct Malformed {
  // The whole text of the error, positions included: ReadTypelib's handler copies it unchanged
  // into the caller's aError.
  std::string message;
};

// The mask keeps the low byte, so the text is four characters whatever is passed: 0x1a5 gives
// "0xa5".
std::string Hex2(unsigned aValue) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", aValue & 0xffu);
  return buf;
}

// Text from the file, for one line of a message: printable ASCII as is, the rest
// escaped, so that a name holding a newline cannot split a message or the dump.
std::string Escaped(const std::string& aText) {
  std::string out;
  for (char ch : aText) {
    // Without the cast, a byte such as 0xe9 is negative where char is signed and would reach the
    // %02x below as ffffffe9.
    auto c = static_cast<unsigned char>(ch);
    // These two are printable but escaped all the same, so that the closing quote Quoted adds
    // stays distinguishable from one in the text: a"b comes out as a\"b.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string Quoted(const std::string& aText) { return "\"" + Escaped(aText) + "\""; }

// A name from the file as shown: escaped, or "(no name)" for none.
std::string Shown(const std::string& aName) { return aName.empty() ? "(no name)" : Escaped(aName); }

// Bounded big-endian reads over [0, end) of the file.
class Bytes {
 public:
  // Keeps the pointer and copies nothing, so aData must outlive the object. The end is whatever
  // range the caller vouches for: the header alone at first, then the file length the header
  // gives.
  Bytes(const std::uint8_t* aData, std::size_t aEnd) : mData(aData), mEnd(aEnd) {}

  std::size_t End() const { return mEnd; }

  // The second test is a subtraction because aPos + aCount could wrap; the first test keeps that
  // subtraction from going below zero. With an end of 100, a 4-byte read at 98 fails since 4 > 2,
  // while one at 96 just fits.
  void Need(std::size_t aPos, std::size_t aCount, const std::string& aWhat) const {
    if (aPos > mEnd || aCount > mEnd - aPos) {
      throw Malformed{"truncated: " + aWhat + " at byte " + std::to_string(aPos) + " needs " +
                      std::to_string(aCount) + " bytes, the file has " + std::to_string(mEnd)};
    }
  }
  // Like the other cursor reads, advances aPos past what it read, and only after Need has passed.
  std::uint8_t U8(std::size_t& aPos, const std::string& aWhat) const {
    Need(aPos, 1, aWhat);
    return mData[aPos++];
  }
  std::uint16_t U16(std::size_t& aPos, const std::string& aWhat) const {
    Need(aPos, 2, aWhat);
    // The bytes are promoted to int before the shift, so the high one is not lost: 0x12 0x34 gives
    // 0x1234.
    auto v = static_cast<std::uint16_t>((mData[aPos] << 8) | mData[aPos + 1]);
    aPos += 2;
    return v;
  }
  std::uint32_t U32(std::size_t& aPos, const std::string& aWhat) const {
    Need(aPos, 4, aWhat);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      // Most significant byte first: 00 00 01 02 becomes 0x102, which is 258.
      v = (v << 8) | mData[aPos++];
    }
    return v;
  }
  // U32 for a width known only at run time. aCount must not pass 8, or the leading bytes are
  // shifted out; Const passes 1, 2, 4 or 8. The value is not sign-extended: one byte 0xff gives
  // 255, and ConstDescriptor::ValueText applies the sign later.
  std::uint64_t UN(std::size_t& aPos, std::size_t aCount, const std::string& aWhat) const {
    Need(aPos, aCount, aWhat);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < aCount; ++i) {
      v = (v << 8) | mData[aPos++];
    }
    return v;
  }
  // Copies by count, so NULs inside the bytes are kept. Need runs before the copy, which bounds
  // the allocation by the size of the file.
  std::string Raw(std::size_t& aPos, std::size_t aCount, const std::string& aWhat) const {
    Need(aPos, aCount, aWhat);
    std::string s(reinterpret_cast<const char*>(mData + aPos), aCount);
    aPos += aCount;
    return s;
  }
  // A NUL-terminated string that starts at aPos and ends before the end of the file.
  std::string CString(std::size_t aPos, const std::string& aWhat) const {
    // The position is taken by value: strings lie in the pool, away from the record that refers to
    // them, so reading one must not move the record's cursor. A start equal to the end is refused
    // too, as not even a terminator fits there.
    if (aPos >= mEnd) {
      throw Malformed{aWhat + " at byte " + std::to_string(aPos) + " is outside the file (" +
                      std::to_string(mEnd) + " bytes)"};
    }
    // The scan is bounded by the end of the file, so a string that runs into it becomes an error
    // and not a read beyond it. A NUL right at aPos gives an empty string.
    for (std::size_t i = aPos; i < mEnd; ++i) {
      if (mData[i] == 0) {
        return std::string(reinterpret_cast<const char*>(mData + aPos), i - aPos);
      }
    }
    throw Malformed{"truncated: " + aWhat + " at byte " + std::to_string(aPos) +
                    " has no terminating NUL before the end of the file"};
  }

 private:
  const std::uint8_t* mData;
  std::size_t mEnd;
};

// Fills a Typelib whose header fields are already set: Run reads the annotations, then the
// directory, and Interface decodes each descriptor the directory refers to. Records carry no
// length, so where one ends is known only by decoding it; that is why the methods share a cursor,
// aPos, and leave it just past what they read. The first fault throws Malformed and ends the whole
// read.
class Decoder {
 public:
  Decoder(const Bytes& aBytes, Typelib& aOut) : mBytes(aBytes), mOut(aOut) {}

  // Pool offsets are 1-based from the pool's first byte; 0 means none.
  std::size_t PoolPosition(std::uint32_t aOffset, const std::string& aWhat) const {
    // With the pool at byte 100, offset 1 is byte 100 and offset 5 is byte 104. Offset 0 would
    // land before the pool, so callers must deal with it first, as PoolString and Run do.
    std::size_t pos = static_cast<std::size_t>(mOut.dataPoolOffset) + aOffset - 1;
    if (pos >= mBytes.End()) {
      throw Malformed{aWhat + ": pool offset " + std::to_string(aOffset) + " (byte " +
                      std::to_string(pos) + ") is outside the file (" +
                      std::to_string(mBytes.End()) + " bytes)"};
    }
    return pos;
  }
  std::string PoolString(std::uint32_t aOffset, const std::string& aWhat) const {
    // No string and an empty string look the same from here on: both are an empty name, which
    // Shown prints as "(no name)".
    if (aOffset == 0) {
      return std::string();
    }
    return mBytes.CString(PoolPosition(aOffset, aWhat), aWhat);
  }

  // Reads the prefix byte and then the operands its tag calls for, so a type takes a varying
  // number of bytes. aDepth is the number of arrays around this type; Param and Const start it at
  // 0.
  TypeDescriptor Type(std::size_t& aPos, const std::string& aWhat, int aDepth) {
    TypeDescriptor t;
    // Kept because aPos moves on with the next read, and the messages should point at the prefix
    // byte.
    std::size_t at = aPos;
    t.prefix = mBytes.U8(aPos, aWhat + " type");
    switch (t.TagValue()) {
      case static_cast<std::uint8_t>(Tag::kInterface):
        t.interfaceIndex = mBytes.U16(aPos, aWhat + " interface index");
        break;
      case static_cast<std::uint8_t>(Tag::kInterfaceIs):
        t.argnum = mBytes.U8(aPos, aWhat + " iid_is argument");
        break;
      case static_cast<std::uint8_t>(Tag::kArray):
        // Bounds the recursion below: an array level costs the file three bytes but the reader a
        // stack frame. The outermost array has depth 0, so kMaxArrayNesting levels are accepted
        // and one more throws.
        if (aDepth >= kMaxArrayNesting) {
          throw Malformed{aWhat + ": arrays nested more than " + std::to_string(kMaxArrayNesting) +
                          " deep at byte " + std::to_string(at)};
        }
        t.argnum = mBytes.U8(aPos, aWhat + " size_is argument");
        t.argnum2 = mBytes.U8(aPos, aWhat + " length_is argument");
        // The element's type follows inline, right after the two argument bytes. The vector holds
        // one entry for an array and stays empty for other tags.
        t.element.push_back(Type(aPos, aWhat + " array element", aDepth + 1));
        break;
      case static_cast<std::uint8_t>(Tag::kPStringSizeIs):
      case static_cast<std::uint8_t>(Tag::kPWStringSizeIs):
        t.argnum = mBytes.U8(aPos, aWhat + " size_is argument");
        t.argnum2 = mBytes.U8(aPos, aWhat + " length_is argument");
        break;
      default:
        // The known tags that get here have no operands, so the prefix byte is the whole type.
        // After a larger tag nothing that follows could be located, so the read fails here and
        // does not leave the matter to CheckTypelib.
        if (t.TagValue() > static_cast<std::uint8_t>(Tag::kJsval)) {
          throw Malformed{aWhat + ": type tag " + std::to_string(t.TagValue()) + " at byte " +
                          std::to_string(at) + " is unknown, so its size is too"};
        }
        break;
    }
    return t;
  }

  ParamDescriptor Param(std::size_t& aPos, const std::string& aWhat) {
    ParamDescriptor p;
    p.flags = mBytes.U8(aPos, aWhat + " flags");
    p.type = Type(aPos, aWhat, 0);
    return p;
  }

  // Reads the fields in file order. Each read moves aPos, so they stay separate statements that
  // must not be swapped. The name is resolved before the params so that their messages can carry
  // it.
  MethodDescriptor Method(std::size_t& aPos, const std::string& aWhat) {
    MethodDescriptor m;
    m.flags = mBytes.U8(aPos, aWhat + " flags");
    std::uint32_t name = mBytes.U32(aPos, aWhat + " name");
    m.name = PoolString(name, aWhat + " name");
    std::uint8_t count = mBytes.U8(aPos, aWhat + " argument count");
    for (unsigned i = 0; i < count; ++i) {
      m.params.push_back(
          Param(aPos, aWhat + " (" + Shown(m.name) + ") param " + std::to_string(i)));
    }
    // The result is stored in the same form as a param and follows the params, even when their
    // count is 0.
    m.result = Param(aPos, aWhat + " (" + Shown(m.name) + ") result");
    return m;
  }

  // The value's width is not stored but follows from the type, so the type has to be decoded
  // before the value.
  ConstDescriptor Const(std::size_t& aPos, const std::string& aWhat) {
    ConstDescriptor c;
    std::uint32_t name = mBytes.U32(aPos, aWhat + " name");
    c.name = PoolString(name, aWhat + " name");
    std::size_t at = aPos;
    c.type = Type(aPos, aWhat + " (" + Shown(c.name) + ")", 0);
    // 0 stands for "not a constant's type". It remains for pointers, references and tags outside
    // the switch, and the test after the switch turns it into an error.
    std::size_t size = 0;
    if (!c.type.IsPointer() && !c.type.IsReference()) {
      switch (c.type.GetTag()) {
        case Tag::kInt8:
        case Tag::kUint8:
        case Tag::kChar:
          size = 1;
          break;
        case Tag::kInt16:
        case Tag::kUint16:
        case Tag::kWchar:
          size = 2;
          break;
        case Tag::kInt32:
        case Tag::kUint32:
          size = 4;
          break;
        case Tag::kInt64:
        case Tag::kUint64:
          size = 8;
          break;
        default:
          break;
      }
    }
    if (size == 0) {
      throw Malformed{aWhat + " (" + Shown(c.name) + "): type " + Hex2(c.type.prefix) +
                      " at byte " + std::to_string(at) + " is not one a constant can have"};
    }
    // Holds the raw bits of the stored width: an int16 stored as ff fe becomes 0xfffe, not a
    // negative number.
    c.bits = mBytes.UN(aPos, size, aWhat + " (" + Shown(c.name) + ") value");
    return c;
  }

  // Decodes the descriptor at a pool offset, or finds it if an earlier entry had the same one.
  // Returns an index and not a pointer, since later push_backs may move the elements of
  // mOut.descriptors. aOffset must not be 0.
  std::size_t Interface(std::uint32_t aOffset, const std::string& aWhat) {
    auto found = mByOffset.find(aOffset);
    if (found != mByOffset.end()) {
      return found->second;
    }
    std::size_t pos = PoolPosition(aOffset, aWhat + " descriptor");
    const std::size_t start = pos;
    InterfaceDescriptor d;
    d.offset = aOffset;
    // Not range-checked here: Typelib::EntryAt copes with a bad index, and Checker reports it.
    d.parentIndex = mBytes.U16(pos, aWhat + " parent index");
    std::uint16_t methods = mBytes.U16(pos, aWhat + " method count");
    for (unsigned i = 0; i < methods; ++i) {
      d.methods.push_back(Method(pos, aWhat + " method " + std::to_string(i)));
    }
    std::uint16_t constants = mBytes.U16(pos, aWhat + " constant count");
    for (unsigned i = 0; i < constants; ++i) {
      d.constants.push_back(Const(pos, aWhat + " constant " + std::to_string(i)));
    }
    d.flags = mBytes.U8(pos, aWhat + " flags");
    // Overlapping descriptors would let a small file decode the same bytes again and again
    // under different offsets; no writer lays them out so.
    auto next = mExtents.lower_bound(start);
    // The kept extents do not overlap one another, so testing the two neighbours is enough: the
    // first that starts at or after this one, and the one before it. With [100, 140) kept, a new
    // [120, 130) is refused because 140 > 120, while [140, 150) passes.
    if ((next != mExtents.end() && next->first < pos) ||
        (next != mExtents.begin() && std::prev(next)->second > start)) {
      throw Malformed{aWhat + ": its descriptor at bytes " + std::to_string(start) + " to " +
                      std::to_string(pos - 1) + " overlaps another interface's"};
    }
    // Recorded only now, since the end is not known until the flags byte, the last of the
    // descriptor, has been read.
    mExtents.emplace(start, pos);
    mOut.descriptors.push_back(std::move(d));
    mByOffset.emplace(aOffset, mOut.descriptors.size() - 1);
    return mOut.descriptors.size() - 1;
  }

  // The order is that of the file: annotations directly after the header, then the directory at
  // its own offset, and descriptors as directory entries lead to them.
  void Run() {
    std::size_t pos = kHeaderSize;
    // The list has no count and ends at the annotation flagged as last. Each pass reads at least
    // one byte, so a list without that flag ends in a truncation error and not in an endless loop.
    for (;;) {
      Annotation a;
      std::string what = "annotation " + std::to_string(mOut.annotations.size());
      a.flags = mBytes.U8(pos, what);
      if (a.flags & flags::kAnnotationPrivate) {
        // Raw takes pos by reference, and the inner U16 has moved it past the length before Raw's
        // body runs. The copy therefore starts at the first byte after the length, in whatever
        // order the arguments are evaluated.
        a.creator = mBytes.Raw(pos, mBytes.U16(pos, what + " creator length"), what + " creator");
        a.privateData = mBytes.Raw(pos, mBytes.U16(pos, what + " data length"), what + " data");
      }
      mOut.annotations.push_back(std::move(a));
      if (mOut.annotations.back().flags & flags::kAnnotationLast) {
        break;
      }
    }
    // Without interfaces the directory offset is not looked at, so 0 is accepted there.
    if (mOut.numInterfaces == 0) {
      return;
    }
    if (mOut.directoryOffset == 0) {
      throw Malformed{"malformed header: directory offset 0 (it is 1-based) with " +
                      std::to_string(mOut.numInterfaces) + " interfaces"};
    }
    // From 1-based to 0-based; the test above keeps 0 from wrapping to a huge position.
    std::size_t dir = mOut.directoryOffset - 1u;
    // Checks the whole directory at once, so a short file fails before any descriptor is decoded
    // and the message names the directory, not some entry in it.
    mBytes.Need(dir, kDirectoryEntrySize * mOut.numInterfaces,
                "the interface directory of " + std::to_string(mOut.numInterfaces) + " entries");
    for (std::size_t i = 0; i < mOut.numInterfaces; ++i) {
      std::string what = "directory entry #" + std::to_string(i + 1);
      std::size_t p = dir + i * kDirectoryEntrySize;
      DirectoryEntry e;
      for (auto& b : e.iid.bytes) {
        b = mBytes.U8(p, what);
      }
      std::uint32_t name = mBytes.U32(p, what + " name");
      std::uint32_t nameSpace = mBytes.U32(p, what + " namespace");
      std::uint32_t descriptor = mBytes.U32(p, what + " descriptor");
      // The strings are fetched before the descriptor is decoded, so that errors inside the
      // descriptor can name the interface.
      e.name = PoolString(name, what + " name");
      e.nameSpace = PoolString(nameSpace, what + " namespace");
      // Offset 0 means the file names the interface without describing it. e.descriptor then stays
      // empty, which the dump shows as [unresolved].
      if (descriptor != 0) {
        e.descriptor =
            Interface(descriptor, what + (e.name.empty() ? "" : " (" + Shown(e.name) + ")"));
      }
      mOut.directory.push_back(std::move(e));
    }
  }

 private:
  const Bytes& mBytes;
  Typelib& mOut;
  // Entries that share a descriptor share the decoded one, so that a small file cannot
  // make the reader decode one large descriptor once per entry.
  std::map<std::uint32_t, std::size_t> mByOffset;
  // The file bytes [first, second) each decoded descriptor occupies.
  std::map<std::size_t, std::size_t> mExtents;
};

// Indexed by tag (typelib-facts 2.7): the IDL spelling where there is one.
const std::array<const char*, 27> kTypeNames = {
    "int8",     "short",          "long",          "long long",
    "octet",    "unsigned short", "unsigned long", "unsigned long long",
    "float",    "double",         "boolean",       "char",
    "wchar",    "void",           "nsIID",         "DOMString",
    "string",   "wstring",        "interface",     "nsQIResult",
    "array",    "string",         "wstring",       "AUTF8String",
    "ACString", "AString",        "jsval"};

// Decides whether ValueText looks for a minus sign. The char tags are not listed, so constants of
// those types print as unsigned numbers.
bool IsSignedTag(Tag aTag) {
  return aTag == Tag::kInt8 || aTag == Tag::kInt16 || aTag == Tag::kInt32 || aTag == Tag::kInt64;
}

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

// Words come in the order of aNames, and bits outside aKnown are gathered into one last word. With
// 0x80 named "a" and 0x40 named "b", both known, 0x81 gives "a unknown(0x01)". Zero gives an empty
// string, which FlagsField relies on.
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

// aIndex is 1-based. Index 0 counts as outside the directory here, so a caller for whom 0 means
// "none" tests for it first, as FormatTypelib does for parents.
std::string EntryLabel(const Typelib& aLib, std::size_t aIndex) {
  const DirectoryEntry* e = aLib.EntryAt(aIndex);
  if (!e) {
    return "#" + std::to_string(aIndex) + " (outside the directory)";
  }
  return "#" + std::to_string(aIndex) + " " + Shown(e->name);
}

// Looks at a decoded typelib for what a 1.9 host would not understand and for indexes that lead
// nowhere. Unlike the reader it does not stop at the first find: each problem becomes one line in
// mProblems. It needs no file bytes, only the Typelib, which must outlive it.
class Checker {
 public:
  explicit Checker(const Typelib& aLib) : mLib(aLib) {}

  // aArgs is the number of params of the method the type belongs to, the bound for the iid_is,
  // size_is and length_is arguments. Constants pass 0.
  void Type(const TypeDescriptor& aType, std::size_t aArgs, const std::string& aWhat) {
    std::uint8_t tag = aType.TagValue();
    // Tested first so that jsval is reported by name and only once.
    if (tag == static_cast<std::uint8_t>(Tag::kJsval)) {
      Add(aWhat + ": type tag 26 (jsval) is unknown to a 1.9 host");
    } else if (tag > kLastKnownTag) {
      Add(aWhat + ": type tag " + std::to_string(tag) + " is unknown to a 1.9 host");
    }
    switch (aType.GetTag()) {
      case Tag::kInterface:
        // Interface indexes are 1-based, so one equal to the directory's size is still valid and 0
        // is not.
        if (aType.interfaceIndex == 0 || aType.interfaceIndex > mLib.directory.size()) {
          Add(aWhat + ": interface index " + std::to_string(aType.interfaceIndex) +
              " is outside the directory (" + std::to_string(mLib.directory.size()) + " entries)");
        }
        break;
      case Tag::kInterfaceIs:
        Arg(aType.argnum, aArgs, aWhat + ": iid_is");
        break;
      case Tag::kArray:
      case Tag::kPStringSizeIs:
      case Tag::kPWStringSizeIs:
        Arg(aType.argnum, aArgs, aWhat + ": size_is");
        Arg(aType.argnum2, aArgs, aWhat + ": length_is");
        // Empty for the two string tags, so the loop does nothing for them. For an array it goes
        // down through the nested levels, with the same argument bound.
        for (const auto& e : aType.element) {
          Type(e, aArgs, aWhat + " array element");
        }
        break;
      default:
        break;
    }
  }

  void Param(const ParamDescriptor& aParam, std::size_t aArgs, const std::string& aWhat) {
    auto unknown = static_cast<std::uint8_t>(aParam.flags & ~flags::kParamKnown);
    if (unknown) {
      Add(aWhat + ": param flag bits " + Hex2(unknown) + " are unknown to a 1.9 host");
    }
    Type(aParam.type, aArgs, aWhat);
  }

  void Interface(const DirectoryEntry& aEntry, const InterfaceDescriptor& aDesc) {
    std::string what = "interface " + Shown(aEntry.name);
    if (aDesc.flags & flags::kInterfaceBuiltinclass) {
      Add(what + ": flag builtinclass (0x20) is unknown to a 1.9 host");
    }
    // builtinclass is masked out as well because it has just been reported by name.
    auto unknown = static_cast<std::uint8_t>(aDesc.flags & ~flags::kInterfaceKnown &
                                             ~flags::kInterfaceBuiltinclass);
    if (unknown) {
      Add(what + ": interface flag bits " + Hex2(unknown) + " are unknown to a 1.9 host");
    }
    // Parent index 0 passes, as it means no parent. The chain is walked only when this first step
    // is in range.
    if (aDesc.parentIndex > mLib.directory.size()) {
      Add(what + ": parent index " + std::to_string(aDesc.parentIndex) +
          " is outside the directory (" + std::to_string(mLib.directory.size()) + " entries)");
    } else if (Loops(aEntry)) {
      Add(what + ": its chain of parents loops");
    }
    for (std::size_t i = 0; i < aDesc.methods.size(); ++i) {
      const MethodDescriptor& m = aDesc.methods[i];
      std::string mwhat = what + " method " + std::to_string(i) + " (" + Shown(m.name) + ")";
      auto mUnknown = static_cast<std::uint8_t>(m.flags & ~flags::kMethodKnown);
      if (mUnknown) {
        Add(mwhat + ": method flag bits " + Hex2(mUnknown) + " are unknown to a 1.9 host");
      }
      for (std::size_t p = 0; p < m.params.size(); ++p) {
        Param(m.params[p], m.params.size(), mwhat + " param " + std::to_string(p));
      }
      // Checked like a param, and against the same argument count: the result's type may refer to
      // the method's arguments too.
      Param(m.result, m.params.size(), mwhat + " result");
    }
    for (const auto& c : aDesc.constants) {
      Type(c.type, 0, what + " constant " + Shown(c.name));
    }
  }

  std::vector<std::string> Run() {
    // For such a version ReadTypelib fills in the header alone, so there is no directory to check
    // and this is the single problem reported.
    if (!mLib.readable) {
      Add("typelib version " + std::to_string(mLib.majorVersion) + "." +
          std::to_string(mLib.minorVersion) + ": a 1.9 host reads no file of major version " +
          std::to_string(kFirstUnreadableMajor) +
          " or more, and would silently read no interface from this one");
      return mProblems;
    }
    for (std::size_t i = 0; i < mLib.directory.size(); ++i) {
      const DirectoryEntry& e = mLib.directory[i];
      if (e.name.empty()) {
        Add("directory entry #" + std::to_string(i + 1) + " has no name");
      }
      // Entries that share a descriptor are checked once apiece, since the messages carry the
      // entry's own name and the parent walk starts from the entry.
      if (const InterfaceDescriptor* d = mLib.DescriptorOf(e)) {
        Interface(e, *d);
      }
    }
    return mProblems;
  }

 private:
  void Add(std::string aProblem) { mProblems.push_back(std::move(aProblem)); }
  void Arg(std::uint8_t aIndex, std::size_t aArgs, const std::string& aWhat) {
    // Argument indexes are 0-based: for a method with two params, 0 and 1 are valid and 2 is
    // reported.
    if (aIndex >= aArgs) {
      Add(aWhat + " names argument " + std::to_string(aIndex) + " of a method with " +
          std::to_string(aArgs));
    }
  }
  // Follows the parents from aEntry until one is missing or undescribed, or an entry comes up
  // twice. Remembering them all, and not just comparing with aEntry, also catches a loop further
  // up: A, B, C, B is found at the second B. Each step adds an entry to the set, so the walk ends
  // after at most the directory's size.
  bool Loops(const DirectoryEntry& aEntry) const {
    std::set<const DirectoryEntry*> seen{&aEntry};
    const DirectoryEntry* e = &aEntry;
    while (const InterfaceDescriptor* d = mLib.DescriptorOf(*e)) {
      e = mLib.EntryAt(d->parentIndex);
      if (!e) {
        return false;
      }
      if (!seen.insert(e).second) {
        return true;
      }
    }
    return false;
  }

  const Typelib& mLib;
  std::vector<std::string> mProblems;
};

}  // namespace

std::string Iid::ToString() const {
  // 32 digits, 4 hyphens and the NUL make 37 bytes. The braces seen in the dump are added by the
  // callers.
  char buf[40];
  const auto& b = bytes;
  std::snprintf(buf, sizeof buf,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return buf;
}

// Takes the 36-character form, or the same in braces, with digits in either case. Anything else
// gives nullopt.
std::optional<Iid> Iid::Parse(const std::string& aText) {
  std::string t = aText;
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') {
    t = t.substr(1, 36);
  }
  if (t.size() != 36) {
    return std::nullopt;
  }
  Iid iid;
  // Counts hex digits only, so it falls behind i at each hyphen. The length check leaves 36 - 4 =
  // 32 digits, so n / 2 runs from 0 to 15 and stays inside bytes.
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (t[i] != '-') {
        return std::nullopt;
      }
      continue;
    }
    char c = t[i];
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) {
      return std::nullopt;
    }
    auto& b = iid.bytes[n / 2];
    // Two digits go into each byte, the high one first: 'a' then '3' leaves 0x0a and then 0xa3.
    b = static_cast<std::uint8_t>((b << 4) | v);
    ++n;
  }
  return iid;
}

bool Iid::IsZero() const {
  for (auto b : bytes) {
    if (b) {
      return false;
    }
  }
  return true;
}

// The bits are stored without sign extension, so the sign has to be looked up at the top of the
// type's own width, not at bit 63.
std::string ConstDescriptor::ValueText() const {
  if (IsSignedTag(type.GetTag())) {
    unsigned width = 8;
    switch (type.GetTag()) {
      case Tag::kInt8:
        width = 1;
        break;
      case Tag::kInt16:
        width = 2;
        break;
      case Tag::kInt32:
        width = 4;
        break;
      default:
        break;
    }
    // For int8 sign is 0x80 and mask is 0xff. Bits 0xfe have the sign set, so the magnitude is
    // (0x01) + 1 and the text "-2"; 0x80 gives 0x7f + 1, "-128".
    std::uint64_t sign = std::uint64_t{1} << (width * 8 - 1);
    std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : (sign << 1) - 1;
    if (bits & sign) {
      // Two's complement of the stored width, without an out-of-range conversion.
      std::uint64_t magnitude = ((~bits) & mask) + 1;
      return "-" + std::to_string(magnitude);
    }
  }
  return std::to_string(bits);
}

// Turns a 1-based index, as the file stores it, into an entry; 0 and indexes past the end both
// give null. The pointer goes into the directory vector and is good only while that is not
// changed.
const DirectoryEntry* Typelib::EntryAt(std::size_t aIndex) const {
  if (aIndex == 0 || aIndex > directory.size()) {
    return nullptr;
  }
  return &directory[aIndex - 1];
}

const InterfaceDescriptor* Typelib::DescriptorOf(const DirectoryEntry& aEntry) const {
  // The index is tested as well as its presence, because a Typelib's fields can be set from
  // outside the reader.
  if (!aEntry.descriptor || *aEntry.descriptor >= descriptors.size()) {
    return nullptr;
  }
  return &descriptors[*aEntry.descriptor];
}

// Exact match, first in directory order. An empty aName finds the first entry without a name.
const DirectoryEntry* Typelib::FindByName(const std::string& aName) const {
  for (const auto& e : directory) {
    if (e.name == aName) {
      return &e;
    }
  }
  return nullptr;
}

// The number of methods in all ancestors, which is also the slot of the interface's own first
// method. For a child of an interface with 2 methods that itself derives from an undescribed
// nsISupports, it is 2 + kSupportsMethodCount. Gives nullopt when the chain cannot be followed to
// its end.
std::optional<std::size_t> Typelib::InheritedMethodCount(const DirectoryEntry& aEntry) const {
  std::size_t total = 0;
  std::set<const DirectoryEntry*> seen{&aEntry};
  const InterfaceDescriptor* d = DescriptorOf(aEntry);
  if (!d) {
    return std::nullopt;
  }
  // Parent index 0 is the root of the chain, so an interface without a parent gets 0.
  while (d->parentIndex != 0) {
    const DirectoryEntry* parent = EntryAt(d->parentIndex);
    // A failed insert means the entry was seen before; without this test a loop of parents would
    // never end.
    if (!parent || !seen.insert(parent).second) {
      return std::nullopt;
    }
    d = DescriptorOf(*parent);
    if (!d) {
      // A typelib may refer to nsISupports without describing it. Its method count is known, so
      // the sum can still be completed; for another undescribed parent it cannot.
      if (parent->iid.bytes == kSupportsIidBytes) {
        return total + kSupportsMethodCount;
      }
      return std::nullopt;
    }
    // d is the parent's descriptor by now, so the interface's own methods are not in the sum.
    total += d->methods.size();
  }
  return total;
}

bool ReadTypelib(const std::uint8_t* aData, std::size_t aSize, Typelib* aOut, std::string* aError) {
  *aOut = Typelib();
  try {
    // Comes before the magic loop, which indexes aData without a check of its own.
    if (aSize < kHeaderSize) {
      throw Malformed{"truncated: " + std::to_string(aSize) + " bytes, shorter than the " +
                      std::to_string(kHeaderSize) + "-byte header"};
    }
    for (std::size_t i = 0; i < kMagic.size(); ++i) {
      if (aData[i] != kMagic[i]) {
        throw Malformed{"not a typelib: the file does not start with the typelib magic"};
      }
    }
    // Limited to the header, because how much of the data belongs to the file is only known once
    // the file length has been read from it.
    Bytes header(aData, kHeaderSize);
    std::size_t pos = kMagic.size();
    aOut->majorVersion = header.U8(pos, "major version");
    aOut->minorVersion = header.U8(pos, "minor version");
    aOut->numInterfaces = header.U16(pos, "interface count");
    aOut->fileLength = header.U32(pos, "file length");
    aOut->directoryOffset = header.U32(pos, "directory offset");
    aOut->dataPoolOffset = header.U32(pos, "data pool offset");
    // Decided before the lengths and offsets are judged. The header fields stay set and the result
    // is true, so that FormatTypelib can still print them and CheckTypelib can report the version.
    if (aOut->majorVersion >= kFirstUnreadableMajor) {
      return true;  // readable stays false: a 1.9 host stops here
    }
    if (aOut->fileLength < kHeaderSize) {
      throw Malformed{"malformed header: a file length of " + std::to_string(aOut->fileLength) +
                      " bytes is shorter than the header"};
    }
    // Data longer than the header's file length is accepted; the extra bytes are outside the range
    // given to the decoder and are not looked at.
    if (aSize < aOut->fileLength) {
      throw Malformed{"truncated: the header gives a file length of " +
                      std::to_string(aOut->fileLength) + " bytes, only " + std::to_string(aSize) +
                      " are there"};
    }
    // Equality is allowed: the pool is then empty, and an offset into it fails later in
    // PoolPosition.
    if (aOut->dataPoolOffset > aOut->fileLength) {
      throw Malformed{"malformed header: the data pool at byte " +
                      std::to_string(aOut->dataPoolOffset) + " is outside the file (" +
                      std::to_string(aOut->fileLength) + " bytes)"};
    }
    Bytes file(aData, aOut->fileLength);
    Decoder(file, *aOut).Run();
    // Set only after Run has returned, so readable means the directory and its descriptors were
    // decoded in full.
    aOut->readable = true;
    return true;
  } catch (const Malformed& m) {
    *aError = m.message;
  } catch (const std::bad_alloc&) {
    *aError = "out of memory while reading the typelib";
  }
  *aOut = Typelib();
  // Both handlers lead here. What had been decoded before the error is gone, so the caller gets an
  // empty Typelib with the message.
  return false;
}

std::vector<std::string> CheckTypelib(const Typelib& aTypelib) { return Checker(aTypelib).Run(); }

std::string TypeText(const Typelib& aTypelib, const TypeDescriptor& aType) {
  std::uint8_t tag = aType.TagValue();
  // Keeps the lookup below inside the table, which ends at jsval, tag 26. The reader refuses such
  // tags, but ExpectedSignature builds its types from bytes that have not been through the reader.
  if (tag > static_cast<std::uint8_t>(Tag::kJsval)) {
    return "tag " + std::to_string(tag);
  }
  std::string name = kTypeNames[tag];
  switch (aType.GetTag()) {
    case Tag::kVoid:
      // Pointer and reference bits change the text for void and nsIID only; for other tags they
      // show up just in the hex prefix the dump prints beside it.
      return aType.IsPointer() ? "void*" : name;
    case Tag::kIID:
      return aType.IsReference() ? "nsIIDRef" : aType.IsPointer() ? "nsIIDPtr" : name;
    case Tag::kInterface: {
      // Falls back to the index when it is outside the directory or the entry has no name, e.g.
      // "interface #9 (outside the directory)".
      const DirectoryEntry* e = aTypelib.EntryAt(aType.interfaceIndex);
      if (e && !e->name.empty()) {
        return Shown(e->name);
      }
      return "interface " + EntryLabel(aTypelib, aType.interfaceIndex);
    }
    case Tag::kInterfaceIs:
      return "nsQIResult iid_is(arg " + std::to_string(aType.argnum) + ")";
    case Tag::kArray:
      // An array built by ExpectedSignature has a prefix but no element type, hence the "?". For
      // nested arrays the inner text comes first, followed by the outer "[]" and its arguments.
      return (aType.element.empty() ? std::string("?") : TypeText(aTypelib, aType.element[0])) +
             "[] size_is(arg " + std::to_string(aType.argnum) + ") length_is(arg " +
             std::to_string(aType.argnum2) + ")";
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
  // builtinclass is added to the known bits because the dump can name it, although Checker reports
  // it as unknown to a 1.9 host.
  return Bits(aFlags, flags::kInterfaceKnown | flags::kInterfaceBuiltinclass,
              {{flags::kInterfaceScriptable, "scriptable"},
               {flags::kInterfaceFunction, "function"},
               {flags::kInterfaceBuiltinclass, "builtinclass"}});
}

// One line in the style of IDL, used by the dump and by CompareInterface's messages. Hidden
// methods appear here as "noscript", while MethodFlagsText says "hidden".
std::string MethodSignature(const Typelib& aTypelib, const MethodDescriptor& aMethod) {
  std::vector<std::string> annotations;
  if (aMethod.flags & flags::kMethodGetter) annotations.push_back("getter");
  if (aMethod.flags & flags::kMethodSetter) annotations.push_back("setter");
  if (aMethod.flags & flags::kMethodNotxpcom) annotations.push_back("notxpcom");
  if (aMethod.flags & flags::kMethodHidden) annotations.push_back("noscript");
  if (aMethod.flags & flags::kMethodConstructor) annotations.push_back("constructor");

  std::size_t shown = aMethod.params.size();
  std::string result = "void";
  // A notxpcom method returns its value directly, so its result type is shown. Otherwise a last
  // param flagged retval moves to the front: an "in long" and a retval string give "string name(in
  // long)". With neither, the text is "void".
  if (aMethod.flags & flags::kMethodNotxpcom) {
    result = TypeText(aTypelib, aMethod.result.type);
  } else if (!aMethod.params.empty() && (aMethod.params.back().flags & flags::kParamRetval)) {
    result = TypeText(aTypelib, aMethod.params.back().type);
    // Leaves the retval param out of the list, since it is already shown as the result.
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
    bool out_ = (f & flags::kParamOut) || (f & flags::kParamDipper);
    out += i ? ", " : "";
    if (f & flags::kParamOptional) out += "[optional] ";
    if (f & flags::kParamShared) out += "[shared] ";
    // A param with none of the three direction flags gets no word at all.
    out += in && out_ ? "inout " : out_ ? "out " : in ? "in " : "";
    out += TypeText(aTypelib, p.type);
  }
  return out + ")";
}

std::string FormatTypelib(const Typelib& aTypelib) {
  const Typelib& t = aTypelib;
  // The directory offset is 1-based and 0 means none, so it is printed less one; the pool offset
  // is already a byte position and is printed as stored.
  std::string out = "header: typelib version " + std::to_string(t.majorVersion) + "." +
                    std::to_string(t.minorVersion) + ", " + std::to_string(t.numInterfaces) +
                    " interfaces, " + std::to_string(t.fileLength) + " bytes, directory at byte " +
                    (t.directoryOffset ? std::to_string(t.directoryOffset - 1u) : "(none)") +
                    ", data pool at byte " + std::to_string(t.dataPoolOffset) + "\n";
  if (!t.readable) {
    return out + "version " + std::to_string(t.majorVersion) + "." +
           std::to_string(t.minorVersion) +
           ": a 1.9 host would silently read no interface from this file, so nothing "
           "after the header is read\n";
  }
  out += "annotations: " + std::to_string(t.annotations.size()) + "\n";
  for (std::size_t i = 0; i < t.annotations.size(); ++i) {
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
  for (std::size_t i = 0; i < t.directory.size(); ++i) {
    const DirectoryEntry& e = t.directory[i];
    out += "  #" + std::to_string(i + 1) + " {" + e.iid.ToString() + "} " + Shown(e.name);
    if (!e.nameSpace.empty()) out += " namespace " + Escaped(e.nameSpace);
    out += e.descriptor ? "  resolved\n" : "  [unresolved]\n";
  }
  // A second pass, so the full directory stands above the first interface. Entries that share a
  // descriptor print it again under their own name and IID, and undescribed ones are skipped.
  for (std::size_t i = 0; i < t.directory.size(); ++i) {
    const DirectoryEntry& e = t.directory[i];
    const InterfaceDescriptor* d = t.DescriptorOf(e);
    if (!d) {
      continue;
    }
    out += "\ninterface " + Shown(e.name) + " {" + e.iid.ToString() + "}\n";
    out += "  parent: " + (d->parentIndex ? EntryLabel(t, d->parentIndex) : "none") + "\n";
    out += "  flags: " + FlagsField(d->flags, InterfaceFlagsText(d->flags)) + "\n";
    // Empty when the chain of parents is broken or loops. The methods below are then numbered
    // "local" from 0, as their slots are not known.
    std::optional<std::size_t> first = t.InheritedMethodCount(e);
    out += "  methods: " + std::to_string(d->methods.size());
    // The test for methods also keeps size() - 1 from wrapping. With 3 inherited methods and 2 of
    // its own the range is "slots 3 to 4".
    if (first && !d->methods.empty()) {
      out += " (slots " + std::to_string(*first) + " to " +
             std::to_string(*first + d->methods.size() - 1) + ")";
    }
    out += "\n";
    for (std::size_t m = 0; m < d->methods.size(); ++m) {
      const MethodDescriptor& md = d->methods[m];
      out += "    " +
             (first ? "slot " + std::to_string(*first + m) : "local " + std::to_string(m)) + ": " +
             MethodSignature(t, md) + "\n";
      out += "      flags " + FlagsField(md.flags, MethodFlagsText(md.flags)) + "\n";
      for (std::size_t p = 0; p < md.params.size(); ++p) {
        const ParamDescriptor& pd = md.params[p];
        out += "      param " + std::to_string(p) + ": flags " +
               FlagsField(pd.flags, ParamFlagsText(pd.flags)) + ", type " + Hex2(pd.type.prefix) +
               " " + TypeText(t, pd.type) + "\n";
      }
      // An nsresult is stored as a plain uint32. The full prefix is compared, not just the tag, so
      // a uint32 with a pointer or reference bit still prints as its type.
      bool nsresult =
          md.result.flags == 0 && md.result.type.prefix == static_cast<std::uint8_t>(Tag::kUint32);
      out += "      result: flags " + Hex2(md.result.flags) + ", type " +
             Hex2(md.result.type.prefix) + " " +
             (nsresult ? std::string("nsresult") : TypeText(t, md.result.type)) + "\n";
    }
    out += "  constants: " + std::to_string(d->constants.size()) + "\n";
    for (const auto& c : d->constants) {
      out +=
          "    const " + TypeText(t, c.type) + " " + Shown(c.name) + " = " + c.ValueText() + "\n";
    }
  }
  return out;
}

namespace {

std::string ExpectedText(const ExpectedParam& aParam) {
  return Hex2(aParam.flags) + "/" + Hex2(aParam.type);
}

// The expected method rendered as the typelib's would be, for the message.
std::string ExpectedSignature(const ExpectedMethod& aMethod) {
  MethodDescriptor m;
  m.name = aMethod.name;
  for (const auto& p : aMethod.params) {
    ParamDescriptor d;
    d.flags = p.flags;
    d.type.prefix = p.type;
    m.params.push_back(d);
  }
  // A description has no directory, so an empty Typelib stands in. TypeText can find no interface
  // names in it and shows those params by index.
  return MethodSignature(Typelib(), m);
}

}  // namespace

// Returns the first difference found, or an empty string for a match. The checks build on one
// another: the entry, its descriptor and the parent must be settled before method slots mean
// anything.
std::string CompareInterface(const Typelib& aTypelib, const ExpectedInterface& aExpected) {
  const std::string name = Escaped(aExpected.name);
  const DirectoryEntry* entry = nullptr;
  // The IID identifies the interface. The name is tried only when no entry has the IID, to tell a
  // changed IID from an interface that is absent.
  for (const auto& e : aTypelib.directory) {
    if (e.iid == aExpected.iid) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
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
  const DirectoryEntry* parent = aTypelib.EntryAt(d->parentIndex);
  // Only direct children of nsISupports pass. The slot numbers in the messages below,
  // kSupportsMethodCount + i, depend on that.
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
  // The shared positions are compared before the counts, so a missing method is reported where the
  // lists part. With A, B, C expected and A, C present, the message is about method 1 and not just
  // about 2 against 3.
  const std::size_t common = std::min(d->methods.size(), aExpected.methods.size());
  for (std::size_t i = 0; i < common; ++i) {
    const MethodDescriptor& t = d->methods[i];
    const ExpectedMethod& e = aExpected.methods[i];
    const std::string where = name + " method " + std::to_string(i) + " (slot " +
                              std::to_string(kSupportsMethodCount + i) + "): ";
    // A method flag or a result other than a plain uint32 counts as a difference. The params'
    // sizes are compared here because the loop below indexes both lists and runs only while same
    // holds.
    bool same = t.name == e.name && t.flags == 0 && t.params.size() == e.params.size() &&
                t.result.flags == 0 &&
                t.result.type.prefix == static_cast<std::uint8_t>(Tag::kUint32);
    for (std::size_t p = 0; same && p < e.params.size(); ++p) {
      // Compares flags and prefix alone; interface indexes, argument numbers and array elements
      // are not part of a description.
      same = t.params[p].flags == e.params[p].flags && t.params[p].type.prefix == e.params[p].type;
    }
    if (!same) {
      std::string detail = where + "the typelib has " + MethodSignature(aTypelib, t) +
                           " where the description has " + ExpectedSignature(e);
      // Two signatures can read alike when, say, only a pointer bit differs, so the first
      // differing param is added as raw bytes. Without equal names and counts the params could not
      // be paired. If the method's flags or result are the difference, the loop adds nothing.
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
  // Reached when the shared methods all match, so one list is the beginning of the other.
  if (d->methods.size() != aExpected.methods.size()) {
    return name + ": the typelib has " + std::to_string(d->methods.size()) +
           " methods, the description " + std::to_string(aExpected.methods.size());
  }
  return std::string();
}

}  // namespace zolvane::typelib
