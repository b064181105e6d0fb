// The typelib the build writes from IZolvaneTools.idl against the binary contract,
// IZolvaneTools.h: the same interface ID, the same methods in slot order, and for each
// parameter the direction and kind its C++ type implies.
//
// The C++ side is read from the declarations themselves: a method's slot from its
// pointer to member (Itanium ABI: 1 + the vtable byte offset), its parameters from the
// member pointer's type. The mapping from a C++ parameter type to the typelib's flags and
// type byte is the platform compiler's (typelib-facts 3): the caller's string in is
// "in CString", char** is "out retval string", nsACString& is the dipper retval.
#include "IZolvaneTools.h"
#include "ZolvaneTypelib.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace zolvane::typelib;

struct Kind {
  std::uint8_t flags;  // param flags
  std::uint8_t type;   // type descriptor prefix byte
  bool operator==(const Kind& aOther) const { return flags == aOther.flags && type == aOther.type; }
};

template <class T>
Kind KindOf() {
  if constexpr (std::is_same_v<T, const nsACString&>) {
    return {0x80, 0xB8};  // in ACString
  } else if constexpr (std::is_same_v<T, const char*>) {
    return {0x80, 0x90};  // in string
  } else if constexpr (std::is_same_v<T, PRBool>) {
    return {0x80, 0x0A};  // in boolean
  } else if constexpr (std::is_same_v<T, char**>) {
    return {0x60, 0x90};  // out retval string
  } else if constexpr (std::is_same_v<T, PRBool*>) {
    return {0x60, 0x0A};  // out retval boolean
  } else if constexpr (std::is_same_v<T, nsACString&>) {
    return {0xA8, 0xB8};  // in retval dipper ACString: the caller owns the string
  } else {
    static_assert(sizeof(T) == 0, "a parameter type without a typelib kind");
    return {0, 0};
  }
}

struct Declared {
  const char* name;  // the C++ name; the IDL's starts with its lowercase letter
  long slot;
  std::vector<Kind> params;
};

// The member pointer carries the interface's calling-convention marker (nscore.h), as the
// methods' own type does.
template <class... Args>
Declared Declare(const char* aName, nsresult (NS_DEFCALL IZolvaneTools::*aMethod)(Args...)) {
  struct Representation {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  static_assert(sizeof(aMethod) == sizeof(Representation), "Itanium member pointer");
  Representation rep;
  std::memcpy(&rep, &aMethod, sizeof rep);
  long slot = (rep.ptr & 1) && rep.adj == 0 ? static_cast<long>((rep.ptr - 1) / sizeof(void*)) : -1;
  return {aName, slot, {KindOf<Args>()...}};
}

std::vector<std::uint8_t> ReadAll(const char* aPath) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(aPath, "rb");
  if (!f) {
    return bytes;
  }
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  std::fclose(f);
  return bytes;
}

TEST(TypelibMatchesHeader, SameInterfaceMethodsSlotsAndParameters) {
  std::vector<std::uint8_t> bytes = ReadAll(ZOLVANE_TYPELIB_FILE);
  ASSERT_FALSE(bytes.empty()) << "cannot read " << ZOLVANE_TYPELIB_FILE;
  Typelib lib;
  std::string error;
  ASSERT_TRUE(ReadTypelib(bytes.data(), bytes.size(), &lib, &error)) << error;
  EXPECT_EQ(CheckTypelib(lib), std::vector<std::string>{});

  const DirectoryEntry* entry = lib.FindByName("IZolvaneTools");
  ASSERT_NE(entry, nullptr);
  const nsIID& iid = IZolvaneTools::kIID;
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", iid.m0,
                iid.m1, iid.m2, iid.m3[0], iid.m3[1], iid.m3[2], iid.m3[3], iid.m3[4], iid.m3[5],
                iid.m3[6], iid.m3[7]);
  EXPECT_EQ(entry->iid.ToString(), text);
  const InterfaceDescriptor* d = lib.DescriptorOf(*entry);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->flags, flags::kInterfaceScriptable);
  const DirectoryEntry* parent = lib.EntryAt(d->parentIndex);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->name, "nsISupports");
  EXPECT_EQ(parent->iid.bytes, kSupportsIidBytes);
  const std::size_t first = lib.InheritedMethodCount(*entry).value_or(0);
  EXPECT_EQ(first, 3u);

  const Declared declared[] = {
      Declare("Fingerprint", &IZolvaneTools::Fingerprint),
      Declare("SetKey", &IZolvaneTools::SetKey),
      Declare("Encrypt", &IZolvaneTools::Encrypt),
      Declare("Decrypt", &IZolvaneTools::Decrypt),
  };
  ASSERT_EQ(d->methods.size(), std::size(declared));
  for (const auto& m : declared) {
    SCOPED_TRACE(m.name);
    ASSERT_GE(m.slot, static_cast<long>(first));
    auto local = static_cast<std::size_t>(m.slot) - first;
    ASSERT_LT(local, d->methods.size());
    const MethodDescriptor& t = d->methods[local];
    std::string idlName = m.name;
    idlName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(idlName[0])));
    EXPECT_EQ(t.name, idlName);
    EXPECT_EQ(t.flags, 0x00);
    ASSERT_EQ(t.params.size(), m.params.size());
    for (std::size_t p = 0; p < m.params.size(); ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(t.params[p].flags, m.params[p].flags);
      EXPECT_EQ(t.params[p].type.prefix, m.params[p].type);
    }
    // Every method returns its nsresult in the result slot.
    EXPECT_EQ(t.result.flags, 0x00);
    EXPECT_EQ(t.result.type.prefix, 0x06);
  }
}

}  // namespace

namespace {

// CompareInterface, as the script shell uses it for its call stubs: the description the
// header implies matches the built typelib; each kind of difference is named.
TEST(TypelibCompareInterface, NamesTheFirstDifference) {
  std::vector<std::uint8_t> bytes = ReadAll(ZOLVANE_TYPELIB_FILE);
  Typelib lib;
  std::string error;
  ASSERT_TRUE(ReadTypelib(bytes.data(), bytes.size(), &lib, &error)) << error;

  ExpectedInterface header;
  header.name = "IZolvaneTools";
  header.iid = *Iid::Parse("9a8ac988-0d07-4fb9-8732-89d2c4a9749e");
  header.scriptable = true;
  for (const Declared& m :
       {Declare("fingerprint", &IZolvaneTools::Fingerprint),
        Declare("setKey", &IZolvaneTools::SetKey), Declare("encrypt", &IZolvaneTools::Encrypt),
        Declare("decrypt", &IZolvaneTools::Decrypt)}) {
    ExpectedMethod e{m.name, {}};
    for (const Kind& k : m.params) e.params.push_back({k.flags, k.type});
    header.methods.push_back(e);
  }
  EXPECT_EQ(CompareInterface(lib, header), "");

  struct Case {
    const char* name;
    void (*change)(ExpectedInterface&);
    const char* message;
  };
  const Case cases[] = {
      {"another IID", [](ExpectedInterface& e) { e.iid.bytes[15] ^= 1; },
       "IZolvaneTools: the typelib gives it the IID {9a8ac988-0d07-4fb9-8732-89d2c4a9749e}"},
      {"an unknown interface",
       [](ExpectedInterface& e) {
         e.name = "IOther";
         e.iid.bytes[0] ^= 1;
       },
       "IOther {9b8ac988-0d07-4fb9-8732-89d2c4a9749e}: not in the typelib"},
      {"another name", [](ExpectedInterface& e) { e.name = "IZolvane"; },
       "IZolvane: the typelib calls {9a8ac988-0d07-4fb9-8732-89d2c4a9749e} IZolvaneTools"},
      {"not scriptable", [](ExpectedInterface& e) { e.scriptable = false; },
       "the typelib marks it scriptable"},
      {"a parameter kind",
       [](ExpectedInterface& e) {
         e.methods[2].params[0] = {0x80, 0x90};
       },
       "IZolvaneTools method 2 (slot 5): the typelib has string encrypt(in ACString) where the "
       "description has string encrypt(in string) (param 0: flags/type 0x80/0xb8, expected "
       "0x80/0x90)"},
      {"slot order", [](ExpectedInterface& e) { std::swap(e.methods[0], e.methods[2]); },
       "method 0 (slot 3): the typelib has string fingerprint(in ACString) where the "
       "description has string encrypt(in ACString)"},
      {"a method more",
       [](ExpectedInterface& e) {
         e.methods.push_back({"extra", {}});
       },
       "IZolvaneTools: the typelib has 4 methods, the description 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectedInterface changed = header;
    c.change(changed);
    std::string difference = CompareInterface(lib, changed);
    EXPECT_NE(difference.find(c.message), std::string::npos) << difference;
  }
}

}  // namespace
