// The typelib reader on small hand-assembled files. The byte sequences of the method
// cases are the ones the 1.9-era compiler wrote for the IDL shown beside them
// (typelib-facts 3.1), so the decoding is checked against observed output, not against
// our own writer.
#include "ZolvaneTypelib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zolvane::typelib;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& aOut, unsigned aValue) {
  aOut.push_back(static_cast<std::uint8_t>(aValue >> 8));
  aOut.push_back(static_cast<std::uint8_t>(aValue));
}
void Put32(Bytes& aOut, std::uint32_t aValue) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    aOut.push_back(static_cast<std::uint8_t>(aValue >> shift));
  }
}

// The pool of every assembled file starts with "m\0", so pool offset 1 names a method.
constexpr std::uint32_t kNameM = 1;

struct Entry {
  std::string iid;
  std::string name;
  Bytes descriptor;  // empty: unresolved
};

// Header (version aMajor.2), one empty annotation, the directory, then the pool:
// "m", the entries' names, their descriptors.
Bytes Assemble(const std::vector<Entry>& aEntries, std::uint8_t aMajor = 1) {
  Bytes pool = {'m', 0};
  std::vector<std::uint32_t> names, descriptors;
  for (const auto& e : aEntries) {
    names.push_back(static_cast<std::uint32_t>(pool.size() + 1));
    pool.insert(pool.end(), e.name.begin(), e.name.end());
    pool.push_back(0);
  }
  for (const auto& e : aEntries) {
    descriptors.push_back(e.descriptor.empty() ? 0 : static_cast<std::uint32_t>(pool.size() + 1));
    pool.insert(pool.end(), e.descriptor.begin(), e.descriptor.end());
  }
  Bytes out(kMagic.begin(), kMagic.end());
  out.push_back(aMajor);
  out.push_back(2);
  std::uint32_t directory = 33;
  std::uint32_t poolAt = directory + static_cast<std::uint32_t>(28 * aEntries.size());
  Put16(out, static_cast<unsigned>(aEntries.size()));
  Put32(out, poolAt + static_cast<std::uint32_t>(pool.size()));
  Put32(out, directory + 1);
  Put32(out, poolAt);
  out.push_back(0x80);
  for (std::size_t i = 0; i < aEntries.size(); ++i) {
    auto iid = Iid::Parse(aEntries[i].iid);
    EXPECT_TRUE(iid) << aEntries[i].iid;
    out.insert(out.end(), iid->bytes.begin(), iid->bytes.end());
    Put32(out, names[i]);
    Put32(out, 0);
    Put32(out, descriptors[i]);
  }
  out.insert(out.end(), pool.begin(), pool.end());
  return out;
}

// One method named "m": flags, the params' bytes (flag + type each), the result's.
Bytes Method(std::uint8_t aFlags, std::uint8_t aArgs, Bytes aParams, Bytes aResult = {0x00, 0x06}) {
  Bytes out = {aFlags};
  Put32(out, kNameM);
  out.push_back(aArgs);
  out.insert(out.end(), aParams.begin(), aParams.end());
  out.insert(out.end(), aResult.begin(), aResult.end());
  return out;
}

// An interface descriptor with parent #1, the given methods and constants.
Bytes Interface(std::initializer_list<Bytes> aMethods, Bytes aConstants = {},
                unsigned aConstantCount = 0, std::uint8_t aFlags = 0x80, unsigned aParent = 1) {
  Bytes out;
  Put16(out, aParent);
  Put16(out, static_cast<unsigned>(aMethods.size()));
  for (const auto& m : aMethods) {
    out.insert(out.end(), m.begin(), m.end());
  }
  Put16(out, aConstantCount);
  out.insert(out.end(), aConstants.begin(), aConstants.end());
  out.push_back(aFlags);
  return out;
}

const char kSupports[] = "00000000-0000-0000-c000-000000000046";
const char kFoo[] = "11111111-2222-3333-4444-555555555555";

Bytes WithOne(Bytes aDescriptor, std::uint8_t aMajor = 1) {
  return Assemble({{kSupports, "nsISupports", {}}, {kFoo, "IFoo", std::move(aDescriptor)}}, aMajor);
}

// Reads from a heap copy of exactly the file's size, so an overread trips the sanitizer.
bool Read(const Bytes& aFile, Typelib* aOut, std::string* aError, std::size_t aSize = SIZE_MAX) {
  std::size_t size = aSize == SIZE_MAX ? aFile.size() : aSize;
  auto copy = std::make_unique<std::uint8_t[]>(size ? size : 1);
  std::copy(aFile.begin(), aFile.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
  return ReadTypelib(copy.get(), size, aOut, aError);
}

TEST(TypelibReader, DecodesTheConstructsTheCompilerWrites) {
  struct Case {
    const char* idl;
    Bytes method;
    const char* signature;
  };
  const Case cases[] = {
      {"attribute ACString a (getter)", Method(0x80, 1, {0xA8, 0xB8}), "[getter] ACString m()"},
      {"attribute ACString a (setter)", Method(0x40, 1, {0x80, 0xB8}),
       "[setter] void m(in ACString)"},
      {"readonly attribute boolean b", Method(0x80, 1, {0x60, 0x0A}), "[getter] boolean m()"},
      {"void m1(out ACString, in AString, in AUTF8String)",
       Method(0x00, 3, {0x88, 0xB8, 0x80, 0xB9, 0x80, 0xB7}),
       "void m(out ACString, in AString, in AUTF8String)"},
      {"[noscript] void m2(in long x)", Method(0x08, 1, {0x80, 0x02}),
       "[noscript] void m(in long)"},
      {"[notxpcom] long m3()", Method(0x20, 0, {}, {0x20, 0x02}), "[notxpcom] long m()"},
      {"void m4(in nsIIDRef, [iid_is(iid),retval] out nsQIResult)",
       Method(0x00, 2, {0x80, 0xAE, 0x60, 0x93, 0x00}), "nsQIResult iid_is(arg 0) m(in nsIIDRef)"},
      {"void m5([optional] in long opt)", Method(0x00, 1, {0x84, 0x02}),
       "void m([optional] in long)"},
      {"void m6(in unsigned long n, [array,size_is(n)] in long arr)",
       Method(0x00, 2, {0x80, 0x06, 0x80, 0x94, 0x00, 0x00, 0x02}),
       "void m(in unsigned long, in long[] size_is(arg 0) length_is(arg 0))"},
      {"wstring m7(in double, in long long, in octet)",
       Method(0x00, 4, {0x80, 0x09, 0x80, 0x03, 0x80, 0x04, 0x60, 0x91}),
       "wstring m(in double, in long long, in octet)"},
      {"nsISupports m8()", Method(0x00, 1, {0x60, 0x92, 0x00, 0x01}), "nsISupports m()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idl);
    Typelib lib;
    std::string error;
    ASSERT_TRUE(Read(WithOne(Interface({c.method})), &lib, &error)) << error;
    ASSERT_TRUE(lib.readable);
    ASSERT_EQ(lib.directory.size(), 2u);
    const InterfaceDescriptor* d = lib.DescriptorOf(lib.directory[1]);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->methods.size(), 1u);
    EXPECT_EQ(MethodSignature(lib, d->methods[0]), c.signature);
    EXPECT_EQ(CheckTypelib(lib), std::vector<std::string>{});
  }
}

TEST(TypelibReader, DecodesDirectoryAnnotationsAndConstants) {
  Bytes constants;
  Put32(constants, kNameM);  // const long K = -2, as the compiler stores it
  constants.insert(constants.end(), {0x02, 0xff, 0xff, 0xff, 0xfe});
  Put32(constants, kNameM);  // const unsigned short
  constants.insert(constants.end(), {0x05, 0xff, 0xfe});
  Put32(constants, kNameM);  // const long long, the most negative
  constants.insert(constants.end(), {0x03, 0x80, 0, 0, 0, 0, 0, 0, 0});
  Bytes file = WithOne(Interface({}, constants, 3));
  // A private annotation before the last one: creator and data as length-prefixed text.
  file.erase(file.begin() + 32);
  Bytes annotations = {0x40, 0x00, 0x02, 'c', 'r', 0x00, 0x01, '\n', 0x80};
  file.insert(file.begin() + 32, annotations.begin(), annotations.end());
  // Shift the directory and pool offsets and the file length by the 8 inserted bytes.
  auto bump = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | file[at + i];
    v += 8;
    for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  bump(20), bump(24), bump(28);

  Typelib lib;
  std::string error;
  ASSERT_TRUE(Read(file, &lib, &error)) << error;
  ASSERT_EQ(lib.annotations.size(), 2u);
  EXPECT_EQ(lib.annotations[0].creator, "cr");
  EXPECT_EQ(lib.annotations[0].privateData, "\n");
  EXPECT_EQ(lib.directory[0].iid.ToString(), kSupports);
  EXPECT_EQ(lib.directory[0].name, "nsISupports");
  EXPECT_FALSE(lib.directory[0].descriptor);
  EXPECT_EQ(lib.directory[1].iid.ToString(), kFoo);
  const InterfaceDescriptor* d = lib.DescriptorOf(lib.directory[1]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parentIndex, 1);
  EXPECT_EQ(d->flags, 0x80);
  ASSERT_EQ(d->constants.size(), 3u);
  EXPECT_EQ(d->constants[0].ValueText(), "-2");
  EXPECT_EQ(d->constants[1].ValueText(), "65534");
  EXPECT_EQ(d->constants[2].ValueText(), "-9223372036854775808");
  EXPECT_EQ(lib.InheritedMethodCount(lib.directory[1]), std::optional<std::size_t>(3));
  std::string dump = FormatTypelib(lib);
  EXPECT_NE(dump.find("0x40 private, creator \"cr\", data \"\\n\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("const long m = -2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("#1 {00000000-0000-0000-c000-000000000046} nsISupports  [unresolved]"),
            std::string::npos)
      << dump;
}

TEST(TypelibReader, ReadsPastTheFileLengthNothingAndAcceptsOtherMinorVersions) {
  Bytes file = WithOne(Interface({Method(0x00, 0, {})}));
  Bytes longer = file;
  longer.insert(longer.end(), 100, 0xEE);
  Typelib lib;
  std::string error;
  EXPECT_TRUE(Read(longer, &lib, &error)) << error;
  // 1.9.2 reads every major version below 2, whatever the minor.
  for (int minor : {0, 1, 9}) {
    Bytes v = file;
    v[17] = static_cast<std::uint8_t>(minor);
    EXPECT_TRUE(Read(v, &lib, &error)) << error;
    EXPECT_TRUE(lib.readable);
    EXPECT_EQ(CheckTypelib(lib), std::vector<std::string>{});
  }
}

TEST(TypelibReader, MajorVersionTwoIsReadAsAHeaderOnly) {
  Typelib lib;
  std::string error;
  ASSERT_TRUE(Read(WithOne(Interface({Method(0x00, 0, {})}), 2), &lib, &error)) << error;
  EXPECT_FALSE(lib.readable);
  EXPECT_EQ(lib.numInterfaces, 2);
  EXPECT_TRUE(lib.directory.empty());
  auto problems = CheckTypelib(lib);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("2.2: a 1.9 host reads no file of major version 2 or more, and "
                             "would silently read no interface"),
            std::string::npos)
      << problems[0];
  EXPECT_NE(FormatTypelib(lib).find("a 1.9 host would silently read no interface"),
            std::string::npos);
}

// Every prefix of a valid file is refused as truncated, and nothing is read beyond it.
TEST(TypelibReader, RefusesEveryTruncation) {
  Bytes constant;
  Put32(constant, kNameM);
  constant.insert(constant.end(), {0x02, 0, 0, 0, 7});
  Bytes file = WithOne(
      Interface({Method(0x00, 2, {0x80, 0x06, 0x80, 0x94, 0x00, 0x00, 0x02})}, constant, 1));
  for (std::size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    Typelib lib;
    std::string error;
    EXPECT_FALSE(Read(file, &lib, &error, size));
    EXPECT_EQ(error.rfind("truncated", 0), 0u) << error;
  }
}

TEST(TypelibReader, RefusesMalformedFilesWithTheReason) {
  const Bytes good = WithOne(Interface({Method(0x00, 1, {0x80, 0x02})}));
  const std::size_t descriptorAt = 33 + 2 * 28 + 2 + 12 + 5;  // "m", the two names
  ASSERT_EQ(good[descriptorAt + 4], 0x00);                    // the method's flags
  struct Case {
    const char* name;
    Bytes file;
    const char* message;  // a part of the one-line reason
  };
  auto patched = [&](std::size_t aAt, std::initializer_list<std::uint8_t> aBytes) {
    Bytes b = good;
    std::size_t i = aAt;
    for (auto v : aBytes) b[i++] = v;
    return b;
  };
  const std::size_t methodName = descriptorAt + 5;
  const std::size_t paramType = descriptorAt + 4 + 7;
  const Case cases[] = {
      {"bad magic", patched(0, {'Y'}), "not a typelib"},
      {"file length below the header", patched(20, {0, 0, 0, 31}), "shorter than the header"},
      {"file length past the buffer", patched(20, {0, 0, 1, 0}), "only "},
      {"directory offset 0", patched(24, {0, 0, 0, 0}), "directory offset 0"},
      {"directory past the end", patched(24, {0, 0, 0, 0xF0}), "interface directory"},
      {"data pool past the end", patched(28, {0, 0, 1, 0}), "data pool"},
      {"name offset past the end", patched(33 + 16, {0, 0, 0x10, 0}), "outside the file"},
      {"method name offset past the end", patched(methodName, {0x7f, 0, 0, 0}), "outside the file"},
      // The method's name pointed at the last byte of the file, the interface's flags.
      {"name without NUL",
       patched(methodName, {0, 0, 0, static_cast<std::uint8_t>(good.size() - 89)}),
       "no terminating NUL"},
      {"unknown tag 27", patched(paramType, {0x1B}), "type tag 27"},
      {"constant of a string type",
       [&] {
         Bytes c;
         Put32(c, kNameM);
         c.insert(c.end(), {0x90, 0, 0});
         return WithOne(Interface({}, c, 1));
       }(),
       "not one a constant can have"},
      {"arrays nested too deep",
       [&] {
         Bytes params = {0x80};
         for (int i = 0; i <= kMaxArrayNesting; ++i) params.insert(params.end(), {0x94, 0, 0});
         params.push_back(0x02);
         return WithOne(Interface({Method(0x00, 1, params)}));
       }(),
       "nested more than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Typelib lib;
    std::string error;
    EXPECT_FALSE(Read(c.file, &lib, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(TypelibCheck, RefusesWhatA192HostDoesNotKnow) {
  struct Case {
    const char* name;
    Bytes descriptor;
    const char* problem;  // nullptr: accepted
  };
  const Case cases[] = {
      {"optional param flag (1.9.1+)", Interface({Method(0x00, 1, {0x84, 0x02})}), nullptr},
      {"function interface flag", Interface({}, {}, 0, 0xC0), nullptr},
      {"builtinclass flag", Interface({}, {}, 0, 0xA0), "builtinclass (0x20) is unknown"},
      {"interface flag 0x10", Interface({}, {}, 0, 0x90), "interface flag bits 0x10"},
      {"jsval tag 26", Interface({Method(0x00, 1, {0x80, 0x1A})}), "tag 26 (jsval)"},
      {"method flag 0x04", Interface({Method(0x04, 0, {})}), "method flag bits 0x04"},
      {"param flag 0x02", Interface({Method(0x00, 1, {0x82, 0x02})}), "param flag bits 0x02"},
      {"interface index 0", Interface({Method(0x00, 1, {0x60, 0x92, 0x00, 0x00})}),
       "interface index 0 is outside"},
      {"interface index 3", Interface({Method(0x00, 1, {0x60, 0x92, 0x00, 0x03})}),
       "interface index 3 is outside"},
      {"iid_is past the args", Interface({Method(0x00, 1, {0x60, 0x93, 0x01})}),
       "iid_is names argument 1 of a method with 1"},
      {"length_is past the args", Interface({Method(0x00, 1, {0x80, 0x94, 0x00, 0x05, 0x02})}),
       "length_is names argument 5"},
      {"parent index 3", Interface({}, {}, 0, 0x80, 3), "parent index 3 is outside"},
      {"parent is itself", Interface({}, {}, 0, 0x80, 2), "chain of parents loops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Typelib lib;
    std::string error;
    ASSERT_TRUE(Read(WithOne(c.descriptor), &lib, &error)) << error;
    auto problems = CheckTypelib(lib);
    if (!c.problem) {
      EXPECT_EQ(problems, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0]);
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    // The dump still renders it.
    EXPECT_FALSE(FormatTypelib(lib).empty());
  }
}

// Entries that share one descriptor share its decoding, and descriptors that overlap are
// refused: either way a small file cannot make the reader decode the same bytes once per
// entry.
TEST(TypelibReader, DescriptorsAreSharedOrDisjoint) {
  // IFoo's descriptor: parent 0, no methods, no constants, flags 0, then one spare byte, so
  // that the same bytes from one further on also decode as a descriptor.
  Bytes file = Assemble({{kSupports, "nsISupports", {}},
                         {kFoo, "IFoo", Bytes(8, 0)},
                         {"22222222-2222-3333-4444-555555555555", "IBar", {}}});
  const std::size_t foo = 33 + 28 + 24, bar = 33 + 56 + 24;  // the descriptor offsets
  auto pointBarAtFoo = [&](std::uint8_t aPlus) {
    Bytes b = file;
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(foo),
              b.begin() + static_cast<std::ptrdiff_t>(foo + 4),
              b.begin() + static_cast<std::ptrdiff_t>(bar));
    b[bar + 3] = static_cast<std::uint8_t>(b[bar + 3] + aPlus);
    return b;
  };
  Typelib lib;
  std::string error;
  ASSERT_TRUE(Read(pointBarAtFoo(0), &lib, &error)) << error;
  EXPECT_EQ(lib.descriptors.size(), 1u);
  EXPECT_EQ(lib.directory[1].descriptor, lib.directory[2].descriptor);

  EXPECT_FALSE(Read(pointBarAtFoo(1), &lib, &error));
  EXPECT_NE(error.find("directory entry #3 (IBar): its descriptor at bytes"), std::string::npos)
      << error;
  EXPECT_NE(error.find("overlaps another interface's"), std::string::npos) << error;
}

TEST(TypelibIid, ParsesTheTextForms) {
  auto iid = Iid::Parse("{9A8AC988-0d07-4fb9-8732-89d2c4a9749e}");
  ASSERT_TRUE(iid);
  EXPECT_EQ(iid->ToString(), "9a8ac988-0d07-4fb9-8732-89d2c4a9749e");
  EXPECT_EQ(iid->bytes[0], 0x9a);
  EXPECT_EQ(iid->bytes[15], 0x9e);
  for (const char* bad :
       {"", "9a8ac988-0d07-4fb9-8732-89d2c4a9749", "9a8ac988x0d07-4fb9-8732-89d2c4a9749e",
        "9a8ac988-0d07-4fb9-8732-89d2c4a9749g", "{9a8ac988-0d07-4fb9-8732-89d2c4a9749e"}) {
    EXPECT_FALSE(Iid::Parse(bad)) << bad;
  }
}

}  // namespace

namespace {

// Found by the fuzzer: names are the file's bytes, and a newline in one split a message.
TEST(TypelibReader, NamesFromTheFileStayOnOneLine) {
  Typelib lib;
  std::string error;
  ASSERT_TRUE(
      Read(Assemble({{kSupports, "nsISupports", {}}, {kFoo, "I\nFoo", Interface({}, {}, 0, 0xA0)}}),
           &lib, &error))
      << error;
  auto problems = CheckTypelib(lib);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].find('\n'), std::string::npos);
  EXPECT_NE(problems[0].find("interface I\\nFoo:"), std::string::npos) << problems[0];
  EXPECT_NE(FormatTypelib(lib).find("} I\\nFoo  resolved\n"), std::string::npos);
}

}  // namespace

namespace {

std::string IidOf(int aN) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-2222-3333-4444-555555555555", 0x10000000u + unsigned(aN));
  return buf;
}

// Sets the pool offset of directory entry aEntry's (1-based) name.
void PointName(Bytes& aFile, std::size_t aEntry, std::uint32_t aOffset) {
  const std::size_t at = 33 + 28 * (aEntry - 1) + 16;
  for (int i = 0; i < 4; ++i) {
    aFile[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(aOffset >> (24 - 8 * i));
  }
}

// Names that start inside one pool string, in any order, each end at its NUL; the run of
// bytes searched for one is taken by the next without a second search.
TEST(TypelibReader, NamesPointingIntoOneStringEndAtItsNul) {
  Bytes file = Assemble({{kSupports, "nsISupports", {}},
                         {IidOf(1), "abcdef", {}},
                         {IidOf(2), "x", {}},
                         {IidOf(3), "y", {}},
                         {IidOf(4), "z", {}}});
  const std::uint32_t abcdef = 2 + 12 + 1;  // after "m" and "nsISupports"
  PointName(file, 2, abcdef + 3);           // "def" first
  PointName(file, 3, abcdef + 1);           // then a name that runs into it
  PointName(file, 4, abcdef + 6);           // the NUL itself: no name
  PointName(file, 5, abcdef + 5);           // inside the run searched for both
  Typelib lib;
  std::string error;
  ASSERT_TRUE(Read(file, &lib, &error)) << error;
  EXPECT_EQ(lib.directory[1].name, "def");
  EXPECT_EQ(lib.directory[2].name, "bcdef");
  EXPECT_TRUE(lib.directory[3].name.empty());
  EXPECT_EQ(lib.directory[4].name, "f");
  EXPECT_EQ(CheckTypelib(lib), std::vector<std::string>{"directory entry #4 has no name"});
}

// A name is shown cut after 256 bytes, with its length, wherever it is shown.
TEST(TypelibReader, LongNamesAreShownCutWithTheirLength) {
  const std::string name(300, 'a');
  Typelib lib;
  std::string error;
  ASSERT_TRUE(
      Read(Assemble({{kSupports, "nsISupports", {}}, {kFoo, name, Interface({}, {}, 0, 0xA0)}}),
           &lib, &error))
      << error;
  EXPECT_EQ(lib.directory[1].name.size(), 300u);
  const std::string shown = std::string(kShownNameBytes, 'a') + "... (300 bytes)";
  auto problems = CheckTypelib(lib);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0],
            "interface " + shown + ": flag builtinclass (0x20) is unknown to a 1.9 host");
  const std::string dump = FormatTypelib(lib);
  EXPECT_NE(dump.find("} " + shown + "  resolved\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(std::string(kShownNameBytes + 1, 'a')), std::string::npos);
}

// Entries that share a descriptor: the check finds its problems once and names each later
// sharer; the dump shows it once and points the later sharers at it.
TEST(TypelibReader, SharedDescriptorsAreCheckedAndShownOnce) {
  Bytes file = Assemble({{kSupports, "nsISupports", {}},
                         {kFoo, "IFoo", Interface({Method(0x04, 0, {})}, {}, 0, 0x80)},
                         {IidOf(1), "IBar", {}}});
  const std::size_t foo = 33 + 28 + 24, bar = 33 + 56 + 24;  // the descriptor offsets
  std::copy(file.begin() + static_cast<std::ptrdiff_t>(foo),
            file.begin() + static_cast<std::ptrdiff_t>(foo + 4),
            file.begin() + static_cast<std::ptrdiff_t>(bar));
  Typelib lib;
  std::string error;
  ASSERT_TRUE(Read(file, &lib, &error)) << error;
  EXPECT_EQ(CheckTypelib(lib),
            (std::vector<std::string>{
                "interface IFoo method 0 (m): method flag bits 0x04 are unknown to a 1.9 host",
                "interface IBar: shares the descriptor of directory entry #2 (IFoo), whose "
                "problems are listed above"}));
  const std::string dump = FormatTypelib(lib);
  EXPECT_NE(
      dump.find("\ninterface IBar {" + IidOf(1) + "}\n  the descriptor of #2 IFoo, shown above\n"),
      std::string::npos)
      << dump;
  EXPECT_EQ(dump.find("slot 3:"), dump.rfind("slot 3:")) << dump;
}

// The chains of parents are worked out once for the whole directory; each entry's loop and
// slots are still those of its own chain.
TEST(TypelibReader, ChainsOfParentsLoopOrCountEachTheirOwn) {
  const Bytes one = Method(0x00, 0, {});
  // #2 -> #3 -> #4 -> #3 loops without coming back to #2; #5 -> nsISupports, #6 -> #5;
  // #7 -> #8, unresolved and not nsISupports.
  Bytes file = Assemble({{kSupports, "nsISupports", {}},
                         {IidOf(2), "I2", Interface({one}, {}, 0, 0x80, 3)},
                         {IidOf(3), "I3", Interface({one}, {}, 0, 0x80, 4)},
                         {IidOf(4), "I4", Interface({one}, {}, 0, 0x80, 3)},
                         {IidOf(5), "I5", Interface({one, one}, {}, 0, 0x80, 1)},
                         {IidOf(6), "I6", Interface({one}, {}, 0, 0x80, 5)},
                         {IidOf(7), "I7", Interface({one}, {}, 0, 0x80, 8)},
                         {IidOf(8), "I8", {}}});
  Typelib lib;
  std::string error;
  ASSERT_TRUE(Read(file, &lib, &error)) << error;
  EXPECT_EQ(CheckTypelib(lib), (std::vector<std::string>{
                                   "interface I2: its chain of parents loops",
                                   "interface I3: its chain of parents loops",
                                   "interface I4: its chain of parents loops",
                               }));
  const std::optional<std::size_t> none;
  const std::optional<std::size_t> expected[] = {none, none, none, none, 3, 5, none, none};
  const std::string dump = FormatTypelib(lib);
  for (std::size_t i = 0; i < lib.directory.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(lib.InheritedMethodCount(lib.directory[i]), expected[i]);
  }
  EXPECT_NE(dump.find("interface I5 {" + IidOf(5) +
                      "}\n  parent: #1 nsISupports\n  flags: 0x80 scriptable\n"
                      "  methods: 2 (slots 3 to 4)\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("methods: 1 (slots 5 to 5)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("interface I7 {" + IidOf(7) +
                      "}\n  parent: #8 I8\n  flags: 0x80 scriptable\n"
                      "  methods: 1\n    local 0:"),
            std::string::npos)
      << dump;
}

}  // namespace
