// The binary surface our stand-in headers declare, checked against the platform's
// published values rather than against the headers themselves: every ID's 16 stored
// bytes, and the vtable slot of every method the host, the glue and the component call.
//
// Slots are read from pointers to virtual members. In the Itanium C++ ABI (Linux x86-64)
// such a pointer holds 1 + the method's byte offset in the vtable, so the slot of a
// declaration can be checked without calling anything.
#include "IZolvaneTools.h"
#include "nsIClassInfo.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsIFactory.h"
#include "nsIGenericFactory.h"
#include "nsIModule.h"
#include "nsISupports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// The 16 bytes as written in the platform's ID table, "00 7f c9 ..." (x86-64 storage).
std::string StoredBytes(const char* aSpaced) {
  std::string bytes;
  for (const char* p = aSpaced; *p;) {
    unsigned value = 0;
    int used = 0;
    if (std::sscanf(p, "%2x%n", &value, &used) != 1) {
      break;
    }
    bytes.push_back(static_cast<char>(value));
    p += used;
    while (*p == ' ') {
      ++p;
    }
  }
  return bytes;
}

std::string BytesOf(const nsID& aID) {
  return std::string(reinterpret_cast<const char*>(&aID), sizeof aID);
}

TEST(PlatformIds, StoredBytesAreThePlatformsOwn) {
  constexpr nsCID kGenericFactoryCID = NS_GENERICFACTORY_CID;
  constexpr nsIID kProgrammingLanguageIID = NS_IPROGRAMMINGLANGUAGE_IID;
  struct Case {
    const char* name;
    const nsID* id;
    const char* bytes;  // copied from the platform's table, not from our headers
  };
  // clang-format off
  const Case cases[] = {
    {"nsISupports",            &nsISupports::kIID,           "00 00 00 00 00 00 00 00 c0 00 00 00 00 00 00 46"},
    {"nsIFactory",             &nsIFactory::kIID,            "01 00 00 00 00 00 00 00 c0 00 00 00 00 00 00 46"},
    {"nsIModule",              &nsIModule::kIID,             "32 d0 92 73 71 53 d3 11 99 4e 00 80 5f d2 6f ee"},
    {"nsIGenericFactory",      &nsIGenericFactory::kIID,     "00 7f c9 3b df cc d2 11 ba b8 b5 48 65 44 61 fc"},
    {"generic factory class",  &kGenericFactoryCID,          "01 7f c9 3b df cc d2 11 ba b8 b5 48 65 44 61 fc"},
    {"nsIClassInfo",           &nsIClassInfo::kIID,          "d0 11 6c 98 40 f3 d4 11 90 75 00 10 a4 e7 3d 9a"},
    {"nsIProgrammingLanguage", &kProgrammingLanguageIID,     "90 4e 60 ea ba 40 d5 11 90 bb 00 10 a4 e7 3d 9a"},
    {"nsIComponentManager",    &nsIComponentManager::kIID,   "60 5a 8e a8 5a 20 b1 4b 94 e1 26 28 da f5 1e ae"},
    {"nsIComponentRegistrar",  &nsIComponentRegistrar::kIID, "fe cb 17 24 ad 65 a6 48 b4 b6 eb 84 db 17 43 92"},
    {"IZolvaneTools",          &IZolvaneTools::kIID,         "88 c9 8a 9a 07 0d b9 4f 87 32 89 d2 c4 a9 74 9e"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = StoredBytes(c.bytes);
    ASSERT_EQ(expected.size(), 16u);
    EXPECT_EQ(BytesOf(*c.id), expected);
  }
}

// The vtable slot a pointer to a virtual member designates; -1 for anything else.
template <class Method>
long SlotOf(Method aMethod) {
  static_assert(std::is_member_function_pointer_v<Method>, "a pointer to a member function");
  struct Representation {
    std::uintptr_t ptr;  // 1 + vtable byte offset for a virtual member
    std::ptrdiff_t adj;  // this-adjustment: 0 along a single inheritance chain
  };
  static_assert(sizeof(Method) == sizeof(Representation), "Itanium member pointer");
  Representation rep;
  std::memcpy(&rep, &aMethod, sizeof rep);
  if ((rep.ptr & 1) == 0 || rep.adj != 0) {
    return -1;
  }
  return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}

struct SlotCase {
  const char* name;
  long slot;    // from the platform's slot tables
  long actual;  // from our declaration
};

void ExpectSlots(const char* aInterface, std::initializer_list<SlotCase> aCases) {
  for (const SlotCase& c : aCases) {
    SCOPED_TRACE(std::string(aInterface) + "::" + c.name);
    EXPECT_EQ(c.actual, c.slot);
  }
}

#define SLOT(I, name, slot) \
  SlotCase { #name, slot, SlotOf(&I::name) }

TEST(PlatformSlots, EveryMethodSitsInItsSlot) {
  ExpectSlots("nsISupports", {SLOT(nsISupports, QueryInterface, 0), SLOT(nsISupports, AddRef, 1),
                              SLOT(nsISupports, Release, 2)});
  ExpectSlots("nsIFactory",
              {SLOT(nsIFactory, QueryInterface, 0), SLOT(nsIFactory, CreateInstance, 3),
               SLOT(nsIFactory, LockFactory, 4)});
  ExpectSlots("nsIModule", {SLOT(nsIModule, GetClassObject, 3), SLOT(nsIModule, RegisterSelf, 4),
                            SLOT(nsIModule, UnregisterSelf, 5), SLOT(nsIModule, CanUnload, 6)});
  ExpectSlots(
      "nsIGenericFactory",
      {SLOT(nsIGenericFactory, CreateInstance, 3), SLOT(nsIGenericFactory, LockFactory, 4),
       SLOT(nsIGenericFactory, SetComponentInfo, 5), SLOT(nsIGenericFactory, GetComponentInfo, 6)});
  ExpectSlots("nsIClassInfo",
              {SLOT(nsIClassInfo, GetInterfaces, 3), SLOT(nsIClassInfo, GetHelperForLanguage, 4),
               SLOT(nsIClassInfo, GetContractID, 5), SLOT(nsIClassInfo, GetClassDescription, 6),
               SLOT(nsIClassInfo, GetClassID, 7), SLOT(nsIClassInfo, GetImplementationLanguage, 8),
               SLOT(nsIClassInfo, GetFlags, 9), SLOT(nsIClassInfo, GetClassIDNoAlloc, 10)});
  ExpectSlots("nsIComponentManager", {SLOT(nsIComponentManager, GetClassObject, 3),
                                      SLOT(nsIComponentManager, GetClassObjectByContractID, 4),
                                      SLOT(nsIComponentManager, CreateInstance, 5),
                                      SLOT(nsIComponentManager, CreateInstanceByContractID, 6)});
  ExpectSlots("nsIComponentRegistrar", {SLOT(nsIComponentRegistrar, AutoRegister, 3),
                                        SLOT(nsIComponentRegistrar, AutoUnregister, 4),
                                        SLOT(nsIComponentRegistrar, RegisterFactory, 5),
                                        SLOT(nsIComponentRegistrar, UnregisterFactory, 6),
                                        SLOT(nsIComponentRegistrar, RegisterFactoryLocation, 7),
                                        SLOT(nsIComponentRegistrar, UnregisterFactoryLocation, 8),
                                        SLOT(nsIComponentRegistrar, IsCIDRegistered, 9),
                                        SLOT(nsIComponentRegistrar, IsContractIDRegistered, 10),
                                        SLOT(nsIComponentRegistrar, EnumerateCIDs, 11),
                                        SLOT(nsIComponentRegistrar, EnumerateContractIDs, 12),
                                        SLOT(nsIComponentRegistrar, CIDToContractID, 13),
                                        SLOT(nsIComponentRegistrar, ContractIDToCID, 14)});
  ExpectSlots("IZolvaneTools", {SLOT(IZolvaneTools, QueryInterface, 0),
                                SLOT(IZolvaneTools, AddRef, 1), SLOT(IZolvaneTools, Release, 2),
                                SLOT(IZolvaneTools, Fingerprint, 3), SLOT(IZolvaneTools, SetKey, 4),
                                SLOT(IZolvaneTools, Encrypt, 5), SLOT(IZolvaneTools, Decrypt, 6)});
}

#undef SLOT

// A virtual destructor would take two slots of its own and shift every later method;
// data members would move the vptr of derived interfaces.
template <class... Interfaces>
constexpr bool AllPlainInterfaces() {
  return ((std::is_polymorphic_v<Interfaces> && !std::has_virtual_destructor_v<Interfaces> &&
           sizeof(Interfaces) == sizeof(void*)) &&
          ...);
}
static_assert(
    AllPlainInterfaces<nsISupports, nsIFactory, nsIModule, nsIGenericFactory, nsIClassInfo,
                       nsIComponentManager, nsIComponentRegistrar, nsIFile, IZolvaneTools>(),
    "interfaces are a vptr and pure virtual methods, without virtual destructors");

// The argument kinds that travel through the slots: PRBool is a 32-bit int, not bool.
static_assert(std::is_same_v<PRBool, int> && sizeof(PRBool) == 4, "PRBool is PRIntn");
static_assert(std::is_same_v<nsresult, PRUint32> && std::is_same_v<nsrefcnt, PRUint32>,
              "results and counts are unsigned 32-bit");

}  // namespace
