// The host's interface information: a reader for type library files (.xpt), format 1.x,
// as the 1.9-era hosts read them.
//
// A type library lists interfaces by IID in a directory; each described ("resolved")
// entry points at a descriptor with its parent, its methods (flags, parameters, result)
// and its constants. Every integer in the file is big-endian; offsets are checked against
// the file before anything is read through them.
//
// Two steps:
//   ReadTypelib   decodes the bytes into a Typelib value, or says in one message why the
//                 bytes are not a typelib (bad magic, truncated, an offset outside the
//                 file, a type tag whose layout is unknown). It never reads outside the
//                 buffer, whatever the bytes, and keeps no pointer into it.
//   CheckTypelib  lists what a 1.9.2 host would not accept in a decoded typelib: a major
//                 version of 2 or more, indices outside the directory or the argument
//                 list, flags and type tags that 1.9 does not know.
// FormatTypelib renders a decoded typelib for a person, whatever its indices hold.
//
// Each step's time and memory, and the dump's size, grow in proportion to the file: a pool
// string named many times is decoded and held once, a descriptor shared by many entries is
// decoded, checked and shown once, and facts about chains of parents are worked out once
// for the whole directory. Names are shown cut to kShownNameBytes bytes of escaped text,
// with their length. A problem's text is built only when it is shown, and the dump is
// written out piece by piece, so neither holds more than a bounded part of its output.
//
// Not part of the host library's exports: a static library (xpcom_typelib) for the
// programs and tests that read typelibs.
#ifndef ZOLVANE_XPCOM_TYPELIB_H
#define ZOLVANE_XPCOM_TYPELIB_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolvane::typelib {

// Header constants (typelib-facts 2.1).
inline constexpr std::array<std::uint8_t, 16> kMagic = {
    0x58, 0x50, 0x43, 0x4f, 0x4d, 0x0a, 0x54, 0x79,   // "XPCOM\nTy"
    0x70, 0x65, 0x4c, 0x69, 0x62, 0x0d, 0x0a, 0x1a};  // "peLib\r\n\x1a"
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kDirectoryEntrySize = 28;
// A 1.9 host reads any file whose major version is below this, and reads no interface
// (without an error) from one at or above it.
inline constexpr std::uint8_t kFirstUnreadableMajor = 2;

// Flag bits (typelib-facts 2.4 to 2.7). "Known" masks are what 1.9.2 knows.
namespace flags {
inline constexpr std::uint8_t kAnnotationLast = 0x80;
inline constexpr std::uint8_t kAnnotationPrivate = 0x40;

inline constexpr std::uint8_t kInterfaceScriptable = 0x80;
inline constexpr std::uint8_t kInterfaceFunction = 0x40;
inline constexpr std::uint8_t kInterfaceBuiltinclass = 0x20;  // later hosts only
inline constexpr std::uint8_t kInterfaceKnown = 0xC0;

inline constexpr std::uint8_t kMethodGetter = 0x80;
inline constexpr std::uint8_t kMethodSetter = 0x40;
inline constexpr std::uint8_t kMethodNotxpcom = 0x20;
inline constexpr std::uint8_t kMethodConstructor = 0x10;
inline constexpr std::uint8_t kMethodHidden = 0x08;
inline constexpr std::uint8_t kMethodKnown = 0xF8;

inline constexpr std::uint8_t kParamIn = 0x80;
inline constexpr std::uint8_t kParamOut = 0x40;
inline constexpr std::uint8_t kParamRetval = 0x20;
inline constexpr std::uint8_t kParamShared = 0x10;
inline constexpr std::uint8_t kParamDipper = 0x08;
inline constexpr std::uint8_t kParamOptional = 0x04;  // 1.9.1 and 1.9.2
inline constexpr std::uint8_t kParamKnown = 0xFC;

inline constexpr std::uint8_t kTypePointer = 0x80;
inline constexpr std::uint8_t kTypeUniquePointer = 0x40;
inline constexpr std::uint8_t kTypeReference = 0x20;
inline constexpr std::uint8_t kTypeTagMask = 0x1F;
}  // namespace flags

// Type tags, the low five bits of a type descriptor's prefix byte (typelib-facts 2.7).
// clang-format off
enum class Tag : std::uint8_t {
  kInt8 = 0, kInt16 = 1, kInt32 = 2, kInt64 = 3,
  kUint8 = 4, kUint16 = 5, kUint32 = 6, kUint64 = 7,
  kFloat = 8, kDouble = 9, kBool = 10, kChar = 11, kWchar = 12, kVoid = 13,
  kIID = 14, kDOMString = 15, kPString = 16, kPWString = 17,
  kInterface = 18, kInterfaceIs = 19, kArray = 20,
  kPStringSizeIs = 21, kPWStringSizeIs = 22,
  kUTF8String = 23, kCString = 24, kAString = 25,
  kJsval = 26,  // later hosts only; no extra bytes
};
// clang-format on
// The last tag a 1.9 host knows.
inline constexpr std::uint8_t kLastKnownTag = 25;
// Arrays nest their element type inline; deeper nesting than this is refused as
// malformed (no compiler writes arrays of arrays, and it bounds the reader's recursion).
inline constexpr int kMaxArrayNesting = 8;

// Messages and the dump show at most this many bytes of a name from the file, as escaped
// (a control byte is four: "\x01"), then "..." and the name's length: a file may name one
// long string thousands of times.
inline constexpr std::size_t kShownNameBytes = 256;

// A name from the file's pool, as the bytes before its NUL. Names that point into the same
// pool bytes share one decoded copy of them, so copying a Name copies a reference, never
// the text; a Name keeps what it refers to alive by itself.
class Name {
 public:
  Name() = default;
  // A name holding its own copy of aText (for values built by hand).
  explicit Name(std::string_view aText);
  // The aLength bytes at aStart of aText, which the name shares; aStart + aLength must not
  // exceed aText's size.
  Name(std::shared_ptr<const std::string> aText, std::size_t aStart, std::size_t aLength);

  std::string_view View() const;
  std::string Str() const { return std::string(View()); }
  bool empty() const { return mLength == 0; }
  std::size_t size() const { return mLength; }

  friend bool operator==(const Name& aA, const Name& aB) { return aA.View() == aB.View(); }
  friend bool operator==(const Name& aA, std::string_view aB) { return aA.View() == aB; }
  friend bool operator==(std::string_view aA, const Name& aB) { return aA == aB.View(); }
  friend bool operator!=(const Name& aA, const Name& aB) { return !(aA == aB); }
  friend bool operator!=(const Name& aA, std::string_view aB) { return !(aA == aB); }
  friend bool operator!=(std::string_view aA, const Name& aB) { return !(aA == aB); }

 private:
  std::shared_ptr<const std::string> mText;
  std::size_t mStart = 0;
  std::size_t mLength = 0;
};
// The name's bytes as they are (for test output).
std::ostream& operator<<(std::ostream& aStream, const Name& aName);

// An IID as stored: m0 (u32), m1 (u16), m2 (u16) big-endian, then m3[8], i.e. the
// bytes of the UUID text's hex digits in order.
struct Iid {
  std::array<std::uint8_t, 16> bytes{};

  // "9a8ac988-0d07-4fb9-8732-89d2c4a9749e".
  std::string ToString() const;
  // Parses the text form (with or without braces, any case); nullopt if not one.
  static std::optional<Iid> Parse(const std::string& aText);
  bool IsZero() const;
  bool operator==(const Iid& aOther) const { return bytes == aOther.bytes; }
  bool operator!=(const Iid& aOther) const { return !(*this == aOther); }
};

// nsISupports' IID: the root every interface's parent chain ends at, with 3 methods.
// clang-format off
inline constexpr std::array<std::uint8_t, 16> kSupportsIidBytes = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// clang-format on
inline constexpr std::uint16_t kSupportsMethodCount = 3;

struct TypeDescriptor {
  std::uint8_t prefix = 0;              // flags (bits 7-5) and tag (bits 4-0)
  std::uint16_t interfaceIndex = 0;     // kInterface: 1-based directory index as stored
  std::uint8_t argnum = 0;              // kInterfaceIs: the IID's arg; kArray/size_is: size_is
  std::uint8_t argnum2 = 0;             // kArray/size_is: length_is
  std::vector<TypeDescriptor> element;  // kArray: exactly one, the element type

  std::uint8_t TagValue() const { return prefix & flags::kTypeTagMask; }
  Tag GetTag() const { return static_cast<Tag>(TagValue()); }
  bool IsPointer() const { return (prefix & flags::kTypePointer) != 0; }
  bool IsReference() const { return (prefix & flags::kTypeReference) != 0; }
};

struct ParamDescriptor {
  std::uint8_t flags = 0;
  TypeDescriptor type;
};

struct MethodDescriptor {
  std::uint8_t flags = 0;
  Name name;
  std::vector<ParamDescriptor> params;  // the retval param included, as stored
  ParamDescriptor result;
};

struct ConstDescriptor {
  Name name;
  TypeDescriptor type;     // an integer, char or wchar type without pointer flags
  std::uint64_t bits = 0;  // the stored value, zero-extended from the type's size
  // The value as a signed number when the type is signed, else as unsigned.
  std::string ValueText() const;
};

struct InterfaceDescriptor {
  std::uint16_t parentIndex = 0;          // 1-based directory index; 0 = no parent
  std::vector<MethodDescriptor> methods;  // local methods only
  std::vector<ConstDescriptor> constants;
  std::uint8_t flags = 0;
  std::uint32_t offset = 0;  // pool offset it was read from (entries may share one)
};

struct DirectoryEntry {
  Iid iid;
  Name name;       // empty when the name offset is 0
  Name nameSpace;  // empty when none
  // Index into Typelib::descriptors; nullopt for an unresolved entry.
  std::optional<std::size_t> descriptor;
};

struct Annotation {
  std::uint8_t flags = 0;
  std::string creator;      // private annotations only
  std::string privateData;  // private annotations only
};

struct Typelib {
  std::uint8_t majorVersion = 0;
  std::uint8_t minorVersion = 0;
  std::uint16_t numInterfaces = 0;  // as stored in the header
  std::uint32_t fileLength = 0;
  std::uint32_t directoryOffset = 0;  // as stored: 1-based
  std::uint32_t dataPoolOffset = 0;   // as stored: 0-based
  // False when the major version is one a 1.9 host cannot read: then only the header
  // fields above are decoded, as a 1.9 host reads no further.
  bool readable = false;
  std::vector<Annotation> annotations;
  std::vector<DirectoryEntry> directory;         // numInterfaces entries when readable
  std::vector<InterfaceDescriptor> descriptors;  // each distinct one once

  // The entry at a 1-based index, or null when the index is 0 or past the directory.
  const DirectoryEntry* EntryAt(std::size_t aIndex) const;
  // The descriptor of a resolved entry, or null.
  const InterfaceDescriptor* DescriptorOf(const DirectoryEntry& aEntry) const;
  // The first entry with this name, or null.
  const DirectoryEntry* FindByName(std::string_view aName) const;
  // The number of methods an interface inherits: the parents' local methods summed up
  // to nsISupports (3, resolved or not). nullopt when the chain breaks (an unresolved
  // parent other than nsISupports, a bad index, a cycle). Walks the one chain: the check
  // and the dump, which need it for every entry, work it out once for all of them.
  std::optional<std::size_t> InheritedMethodCount(const DirectoryEntry& aEntry) const;
};

// Decodes aSize bytes at aData into *aOut. True on success. On failure returns false,
// sets *aError to one line saying what is wrong and where (a byte position), and leaves
// *aOut in an unspecified but valid state. A buffer longer than the header's file length
// is fine (the rest is ignored); a shorter one is truncated. aData may be null when
// aSize is 0. Running out of memory throws std::bad_alloc (with *aOut emptied): it says
// nothing of the file.
[[nodiscard]] bool ReadTypelib(const std::uint8_t* aData, std::size_t aSize, Typelib* aOut,
                               std::string* aError);

// What a 1.9.2 host would refuse or misread in a decoded typelib, one line each; none
// when it reads the file as described. An unreadable major version gives one line
// saying that a 1.9 host would silently read no interface from it. A descriptor shared
// by several entries is checked once, under the first; each later entry that shares one
// with problems gets one line saying so.
//
// A file may hold a problem in every other byte, and a line names the interface and the
// method: the lines are built only for the problems shown, the rest are counted by kind.
enum class ProblemKind : std::uint8_t {
  kVersion,           // a major version a 1.9 host does not read
  kNoName,            // a directory entry without a name
  kTypeTag,           // a type tag 1.9 does not know
  kInterfaceIndex,    // an interface type naming no directory entry
  kArgument,          // iid_is, size_is or length_is naming no argument
  kParamFlags,        // param flag bits 1.9 does not know
  kMethodFlags,       // method flag bits 1.9 does not know
  kInterfaceFlags,    // interface flag bits 1.9 does not know (builtinclass included)
  kParent,            // a parent index outside the directory, or a chain of parents that loops
  kSharedDescriptor,  // a later entry sharing a descriptor whose problems are listed
};
inline constexpr std::size_t kProblemKinds = 10;
// "unknown param flags": what a summary says of problems of that kind.
const char* ProblemKindText(ProblemKind aKind);

// How many problems zolvane-xpt check shows of one file before it counts the rest.
inline constexpr std::size_t kShownProblems = 100;

struct CheckReport {
  std::vector<std::string> shown;  // the first problems' lines, in the order found
  std::size_t total = 0;           // every problem found, the shown ones included
  std::array<std::size_t, kProblemKinds> notShown{};  // the rest, per ProblemKind
  bool Sound() const { return total == 0; }
};

// Finds every problem, building the lines of the first aShowAtMost only. Time in
// proportion to the file; memory in proportion to the directory and the lines shown.
CheckReport CheckTypelib(const Typelib& aTypelib, std::size_t aShowAtMost);
// The first problem's line, or nullopt when a 1.9.2 host reads the file as described;
// stops looking at the first.
std::optional<std::string> FirstProblem(const Typelib& aTypelib);
// Every problem's line (CheckTypelib with no bound): for tests and typelibs of one's own.
std::vector<std::string> CheckTypelib(const Typelib& aTypelib);

// One-line texts for a person.
std::string TypeText(const Typelib& aTypelib, const TypeDescriptor& aType);  // "ACString"
std::string ParamFlagsText(std::uint8_t aFlags);      // "in retval dipper"; "" for none
std::string MethodFlagsText(std::uint8_t aFlags);     // "getter hidden"
std::string InterfaceFlagsText(std::uint8_t aFlags);  // "scriptable"
// The method as the IDL declares it, e.g. "string fingerprint(in ACString)": a last retval
// param is shown as the result, a dipper as "out", annotations in brackets first.
std::string MethodSignature(const Typelib& aTypelib, const MethodDescriptor& aMethod);

// The whole typelib for a person: header, annotations, the directory with IIDs and
// resolution, and every described interface with its methods' flags and types and its
// constants. An entry whose descriptor an earlier entry shares names that entry instead
// of repeating the descriptor. For an unreadable version: the header and a line saying
// why nothing else is read.
//
// The dump is handed to aSink a piece at a time (pieces of some 64 KiB, none much larger
// than the longest method's lines), so a dump of gigabytes takes no more memory than a
// small one. At most kDumpBytesPerFileByte bytes of dump per byte of the file, plus 4 KiB.
// aSink returns false when it could not take a piece; the dump stops there and false is
// returned. True when every piece was taken.
using DumpSink = bool (*)(void* aContext, std::string_view aPiece);
bool WriteTypelib(const Typelib& aTypelib, DumpSink aSink, void* aContext);
// An interface-typed param (4 bytes) shows its entry's name twice, in the signature and on
// its own line, each at most kShownNameBytes and its length, with some 120 bytes of flags
// and labels: 170 bytes a byte, the most any part of a file gives.
inline constexpr std::size_t kDumpBytesPerFileByte = 200;
// The whole dump as one string (WriteTypelib into a string): for tests and small files.
std::string FormatTypelib(const Typelib& aTypelib);

// What a program's built-in description of an interface implies for its typelib entry
// (the script shell's call stubs, for one): per method the IDL name and each stored
// param's flags and type byte, the retval included. Methods have no flags and return the
// nsresult; the interface has no constants.
struct ExpectedParam {
  std::uint8_t flags = 0;
  std::uint8_t type = 0;
};
struct ExpectedMethod {
  std::string name;
  std::vector<ExpectedParam> params;
};
struct ExpectedInterface {
  std::string name;
  Iid iid;
  bool scriptable = false;
  std::vector<ExpectedMethod> methods;  // local methods, in slot order
};

// Where the typelib's description of aExpected differs from it: an empty string when an
// entry of aTypelib with aExpected's IID is resolved, has its name, parent nsISupports,
// scriptable flag and exactly its methods; else one line naming the first difference
// ("IZolvaneTools method 2 (encrypt): string encrypt(in string) where the description
// has ..."), or saying the typelib does not describe the interface.
std::string CompareInterface(const Typelib& aTypelib, const ExpectedInterface& aExpected);

}  // namespace zolvane::typelib

#endif  // ZOLVANE_XPCOM_TYPELIB_H
