// The tools object's identity and counting, the factory constructor's steps, and the
// module and component records as the glue and the host read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CZolvaneTools.h"
#include "ComponentTestSupport.h"
#include "ZolvaneModule.h"
#include "nsIFactory.h"
#include "nsIModule.h"
#include "nsXPCOM.h"

namespace {

using component_test::CountOf;
using component_test::HostString;
using component_test::ObjectWatch;

// The 16 bytes of {9a8ac988-0d07-4fb9-8732-89d2c4a9749e} as a little-endian host
// stores them.
constexpr unsigned char kToolsIdBytes[16] = {0x88, 0xc9, 0x8a, 0x9a, 0x07, 0x0d, 0xb9, 0x4f,
                                             0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9e};

std::string BytesOf(const nsID& id) {
  return std::string(reinterpret_cast<const char*>(&id), sizeof id);
}
const std::string kToolsId(reinterpret_cast<const char*>(kToolsIdBytes), 16);

// A new object through the factory constructor, holding the caller's one reference.
IZolvaneTools* NewTools() {
  void* result = nullptr;
  EXPECT_EQ(CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, &result), NS_OK);
  return static_cast<IZolvaneTools*>(result);
}

// A subclass whose destruction takes and drops a reference, as destructors that hand
// the object to a helper do. Without the count's stabilisation in Release, the inner
// Release would reach 0 again and delete the object a second time.
class ReentrantTools : public CZolvaneTools {
 protected:
  ~ReentrantTools() override {
    AddRef();
    Release();
  }
};

TEST(ToolsIdentity, IdsAreTheStoredBytes) {
  EXPECT_EQ(BytesOf(IZolvaneTools::kIID), kToolsId);
  const nsID cid = ZOLVANETOOLS_CID;
  EXPECT_EQ(BytesOf(cid), kToolsId);
  const std::string supports("\0\0\0\0\0\0\0\0\xc0\0\0\0\0\0\0\x46", 16);
  EXPECT_EQ(BytesOf(nsISupports::kIID), supports);
}

TEST(ToolsIdentity, InterfaceTableRows) {
  const QITableEntry* table = CZolvaneTools::kInterfaceTable;
  ASSERT_NE(table[0].iid, nullptr);
  EXPECT_EQ(BytesOf(*table[0].iid), kToolsId);
  EXPECT_EQ(table[0].offset, 0);
  ASSERT_NE(table[1].iid, nullptr);
  EXPECT_EQ(BytesOf(*table[1].iid), BytesOf(nsISupports::kIID));
  EXPECT_EQ(table[1].offset, 0);
  EXPECT_EQ(table[2].iid, nullptr);
  EXPECT_EQ(table[2].offset, 0);
}

TEST(ToolsCounting, AddRefAndReleaseReturnTheNewCount) {
  IZolvaneTools* tools = NewTools();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->AddRef(), 2u);
  EXPECT_EQ(tools->AddRef(), 3u);
  EXPECT_EQ(tools->Release(), 2u);
  EXPECT_EQ(tools->Release(), 1u);
  EXPECT_EQ(tools->Release(), 0u);
}

TEST(ToolsCounting, NewObjectStartsAtZero) {
  // Outside the factory: the constructor leaves the count at 0, the first AddRef gives 1.
  CZolvaneTools* tools = new CZolvaneTools();
  EXPECT_EQ(tools->AddRef(), 1u);
  EXPECT_EQ(tools->Release(), 0u);
}

TEST(ToolsCounting, LastReleaseDestroysExactlyOnce) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  ObjectWatch::Start();
  IZolvaneTools* tools = NewTools();
  ObjectWatch::Stop();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(ObjectWatch::Made(), 1);
  tools->AddRef();
  EXPECT_EQ(tools->Release(), 1u);
  EXPECT_EQ(ObjectWatch::Freed(), 0);
  EXPECT_EQ(tools->Release(), 0u);
  EXPECT_EQ(ObjectWatch::Freed(), 1);
}

TEST(ToolsCounting, ReleaseDuringDestructionDoesNotDestroyAgain) {
  nsISupports* tools = new ReentrantTools();
  EXPECT_EQ(tools->AddRef(), 1u);
  EXPECT_EQ(tools->Release(), 0u);  // a second delete would abort under the sanitizer
}

TEST(ToolsQuery, BothIdsGiveTheObjectWithOneMoreReference) {
  IZolvaneTools* tools = NewTools();
  ASSERT_NE(tools, nullptr);
  for (const nsIID* iid : {&IZolvaneTools::kIID, &nsISupports::kIID, &IZolvaneTools::kIID}) {
    SCOPED_TRACE(iid == &nsISupports::kIID ? "nsISupports" : "IZolvaneTools");
    const nsrefcnt before = CountOf(tools);
    void* found = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(tools->QueryInterface(*iid, &found), NS_OK);
    EXPECT_EQ(found, static_cast<void*>(tools));
    EXPECT_EQ(CountOf(tools), before + 1);
  }
  EXPECT_EQ(CountOf(tools), 4u);
  while (tools->Release() != 0) {
  }
}

// Other IDs: well-known ones, and the tools ID with one bit changed in each of its 16
// bytes, so that a comparison of fewer than all four words shows.
TEST(ToolsQuery, OtherIdsGiveNullAndKeepTheCount) {
  IZolvaneTools* tools = NewTools();
  ASSERT_NE(tools, nullptr);
  std::vector<std::pair<std::string, nsIID>> others = {
      {"nsIModule", nsIModule::kIID},
      {"nsIFactory", nsIFactory::kIID},
      {"all zero", nsIID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (int byte = 0; byte < 16; ++byte) {
    nsIID changed = IZolvaneTools::kIID;
    reinterpret_cast<unsigned char*>(&changed)[byte] ^= 0x01;
    others.emplace_back("tools ID, byte " + std::to_string(byte), changed);
  }
  for (const auto& [name, iid] : others) {
    SCOPED_TRACE(name);
    void* found = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(tools->QueryInterface(iid, &found), NS_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(CountOf(tools), 1u);
  }
  EXPECT_EQ(tools->Release(), 0u);
}

TEST(ToolsQuery, NullOutPointerIsRefused) {
  IZolvaneTools* tools = NewTools();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->QueryInterface(IZolvaneTools::kIID, nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(tools->QueryInterface(nsIModule::kIID, nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(CountOf(tools), 1u);
  EXPECT_EQ(tools->Release(), 0u);
}

TEST(ToolsConstructor, EitherToolsIdGivesANewObjectWithCountOne) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  for (const nsIID* iid : {&IZolvaneTools::kIID, &nsISupports::kIID}) {
    SCOPED_TRACE(iid == &nsISupports::kIID ? "nsISupports" : "IZolvaneTools");
    void* result = nullptr;
    ObjectWatch::Start();
    const nsresult rv = CZolvaneToolsConstructor(nullptr, *iid, &result);
    ObjectWatch::Stop();
    ASSERT_EQ(rv, NS_OK);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ObjectWatch::Made(), 1);
    auto* object = static_cast<nsISupports*>(result);
    EXPECT_EQ(CountOf(object), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(ObjectWatch::Freed(), 1);
  }
}

TEST(ToolsConstructor, TwoCreationsAreDistinct) {
  IZolvaneTools* first = NewTools();
  IZolvaneTools* second = NewTools();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(CountOf(second), 1u);
  EXPECT_EQ(second->Release(), 0u);
}

TEST(ToolsConstructor, UnofferedInterfaceDestroysTheObjectOnce) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  void* result = reinterpret_cast<void*>(0x1);
  ObjectWatch::Start();
  const nsresult rv = CZolvaneToolsConstructor(nullptr, nsIFactory::kIID, &result);
  ObjectWatch::Stop();
  EXPECT_EQ(rv, NS_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ObjectWatch::Made(), 1);
  EXPECT_EQ(ObjectWatch::Freed(), 1);
}

TEST(ToolsConstructor, AggregationIsRefusedBeforeAnythingIsMade) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  IZolvaneTools* outer = NewTools();
  ASSERT_NE(outer, nullptr);
  void* result = reinterpret_cast<void*>(0x1);
  ObjectWatch::Start();
  const nsresult rv = CZolvaneToolsConstructor(outer, IZolvaneTools::kIID, &result);
  ObjectWatch::Stop();
  EXPECT_EQ(rv, NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ObjectWatch::Made(), 0);
  EXPECT_EQ(CountOf(outer), 1u);
  EXPECT_EQ(outer->Release(), 0u);
}

TEST(ToolsConstructor, NoMemoryForTheObject) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  void* result = reinterpret_cast<void*>(0x1);
  ObjectWatch::FailNextObjectAllocation();
  EXPECT_EQ(CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, &result),
            NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(result, nullptr);
}

TEST(ToolsConstructor, NullOutPointerIsRefused) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  ObjectWatch::Start();
  const nsresult rv = CZolvaneToolsConstructor(nullptr, IZolvaneTools::kIID, nullptr);
  ObjectWatch::Stop();
  EXPECT_EQ(rv, NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(ObjectWatch::Made(), 0);
}

TEST(ModuleRecords, ModuleInfo) {
  EXPECT_EQ(kZolvaneModuleInfo.mVersion, 0x15000u);
  ASSERT_NE(kZolvaneModuleInfo.mModuleName, nullptr);
  const std::string name = kZolvaneModuleInfo.mModuleName;
  EXPECT_EQ(name, "\"ZolvaneModule\"");
  EXPECT_EQ(name.size(), 15u);
  EXPECT_EQ(name.front(), '"');
  EXPECT_EQ(name.back(), '"');
  EXPECT_EQ(kZolvaneModuleInfo.mComponents, kZolvaneComponents);
  EXPECT_EQ(kZolvaneModuleInfo.mCount, 1u);
  EXPECT_EQ(kZolvaneModuleInfo.mCtor, nullptr);
  EXPECT_EQ(kZolvaneModuleInfo.mDtor, nullptr);
}

TEST(ModuleRecords, ComponentRow) {
  const nsModuleComponentInfo& row = kZolvaneComponents[0];
  EXPECT_STREQ(row.mDescription, "ZolvaneTools class");
  EXPECT_EQ(BytesOf(row.mCID), kToolsId);
  EXPECT_EQ(BytesOf(row.mCID), BytesOf(*CZolvaneTools::kInterfaceTable[0].iid));
  ASSERT_NE(row.mContractID, nullptr);
  const std::string contract = row.mContractID;
  EXPECT_EQ(contract, ZOLVANETOOLS_CONTRACTID);
  const std::string tail = "/zolvanetools;1";
  ASSERT_GT(contract.size(), tail.size() + 1);
  EXPECT_EQ(contract.front(), '@');
  EXPECT_EQ(contract.substr(contract.size() - tail.size()), tail);
  EXPECT_EQ(row.mConstructor, &CZolvaneToolsConstructor);
  EXPECT_EQ(row.mRegisterSelfProc, nullptr);
  EXPECT_EQ(row.mUnregisterSelfProc, nullptr);
  EXPECT_EQ(row.mFactoryDestructor, nullptr);
  EXPECT_EQ(row.mGetInterfacesProc, nullptr);
  EXPECT_EQ(row.mGetLanguageHelperProc, nullptr);
  EXPECT_EQ(row.mClassInfoGlobal, nullptr);
  EXPECT_EQ(row.mFlags, 0u);
}

TEST(ModuleEntry, NullOutPointerIsRefused) {
  EXPECT_EQ(NSGetModule(nullptr, nullptr, nullptr), NS_ERROR_INVALID_POINTER);
}

TEST(ModuleEntry, HandsOutAModuleWithOneReference) {
  nsIModule* module = nullptr;
  ASSERT_EQ(NSGetModule(nullptr, nullptr, &module), NS_OK);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(CountOf(module), 1u);
  PRBool canUnload = PR_TRUE;
  EXPECT_EQ(module->CanUnload(nullptr, &canUnload), NS_OK);
  EXPECT_EQ(canUnload, PR_FALSE);
  EXPECT_EQ(module->Release(), 0u);
}

// The host calls by slot: slot 3 of the object's table is Fingerprint.
TEST(ToolsSlots, SlotThreeIsFingerprint) {
  IZolvaneTools* tools = NewTools();
  ASSERT_NE(tools, nullptr);
  using Slot3 = nsresult (*)(IZolvaneTools*, const nsACString&, char**);
  void* const* vtable = *reinterpret_cast<void* const* const*>(tools);
  const Slot3 fingerprint = reinterpret_cast<Slot3>(vtable[3]);
  HostString text("slot");
  char* bySlot = nullptr;
  char* byName = nullptr;
  ASSERT_EQ(fingerprint(tools, text.Get(), &bySlot), NS_OK);
  ASSERT_EQ(tools->Fingerprint(text.Get(), &byName), NS_OK);
  ASSERT_NE(bySlot, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_STREQ(bySlot, byName);
  NS_Free(bySlot);
  NS_Free(byName);
  EXPECT_EQ(tools->Release(), 0u);
}

// Slots 4 to 6 are SetKey, Encrypt and Decrypt. Encrypt shares Fingerprint's signature, so
// a swap of the two would still compile: each slot's result is compared with the named
// call on a second object with the same key.
TEST(ToolsSlots, SlotsFourToSixAreSetKeyEncryptDecrypt) {
  IZolvaneTools* bySlot = NewTools();
  IZolvaneTools* byName = NewTools();
  ASSERT_NE(bySlot, nullptr);
  ASSERT_NE(byName, nullptr);
  void* const* vtable = *reinterpret_cast<void* const* const*>(bySlot);
  using Slot4 = nsresult (*)(IZolvaneTools*, const nsACString&, PRBool*);
  using Slot5 = nsresult (*)(IZolvaneTools*, const nsACString&, char**);
  using Slot6 = nsresult (*)(IZolvaneTools*, const char*, nsACString&);

  HostString key("slot key");
  PRBool loaded = PR_FALSE;
  ASSERT_EQ(reinterpret_cast<Slot4>(vtable[4])(bySlot, key.Get(), &loaded), NS_OK);
  EXPECT_EQ(loaded, PR_TRUE);
  ASSERT_EQ(byName->SetKey(key.Get(), &loaded), NS_OK);

  HostString text("slot text");
  char* sealedBySlot = nullptr;
  char* sealedByName = nullptr;
  ASSERT_EQ(reinterpret_cast<Slot5>(vtable[5])(bySlot, text.Get(), &sealedBySlot), NS_OK);
  ASSERT_EQ(byName->Encrypt(text.Get(), &sealedByName), NS_OK);
  ASSERT_NE(sealedBySlot, nullptr);
  ASSERT_NE(sealedByName, nullptr);
  EXPECT_STREQ(sealedBySlot, sealedByName);

  HostString opened;
  EXPECT_EQ(reinterpret_cast<Slot6>(vtable[6])(bySlot, sealedByName, opened.Get()), NS_OK);
  EXPECT_EQ(opened.Bytes(), "slot text");

  NS_Free(sealedBySlot);
  NS_Free(sealedByName);
  EXPECT_EQ(byName->Release(), 0u);
  EXPECT_EQ(bySlot->Release(), 0u);
}

// Slot 7 is the class's virtual destructor, which the ABI lays out as two entries: the
// complete-object destructor at 7 and the deleting one at 8. Calling the latter must
// destroy and free the object once.
TEST(ToolsSlots, SlotSevenIsTheDestructor) {
  ZOLVANE_NEEDS_OBJECT_WATCH();
  ObjectWatch::Start();
  IZolvaneTools* tools = NewTools();
  ObjectWatch::Stop();
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(ObjectWatch::Made(), 1);
  using DeletingDestructor = void (*)(IZolvaneTools*);
  void* const* vtable = *reinterpret_cast<void* const* const*>(tools);
  reinterpret_cast<DeletingDestructor>(vtable[8])(tools);
  EXPECT_EQ(ObjectWatch::Freed(), 1);
}

}  // namespace
