// Each generated call stub calls the vtable slot its description names, so the IDL's
// order (which the descriptions follow) and the C++ header's order (which the stubs
// compile against) cannot drift apart unnoticed.
//
// The stubs are called on a stand-in object whose vtable is a table of recording
// functions: on x86-64 (Itanium C++ ABI, as xpcom-abi.md describes) a virtual call loads
// the function from the object's first word at the slot's index, so the function that
// runs tells the slot. This is a test of the binary layout, and deliberately goes below
// the language.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "IZolvaneTools.h"
#include "IZolvaneToolsScript.h"
#include "ScriptBinding.h"

namespace {

constexpr int kSlots = 32;
int gCalledSlot = -1;

using Thunk = nsresult (*)(void*, void*, void*, void*);

template <int N>
nsresult RecordSlot(void*, void*, void*, void*) {
  gCalledSlot = N;
  return 0x00A00000u + N;  // a success code that names the slot
}

template <int... N>
constexpr std::array<Thunk, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>) {
  return {&RecordSlot<N>...};
}

const std::array<Thunk, kSlots> kTable = MakeTable(std::make_integer_sequence<int, kSlots>());

struct StandIn {
  const Thunk* mVtable;
};

TEST(StubSlotTest, EachStubCallsTheSlotOfItsDescription) {
  ASSERT_GT(kIZolvaneToolsScriptInterfaceCount, 0u);
  StandIn object{kTable.data()};
  nsCStringContainer unusedStrings[2];
  for (std::size_t i = 0; i < kIZolvaneToolsScriptInterfaceCount; ++i) {
    const ZsInterface& iface = *kIZolvaneToolsScriptInterfaces[i];
    for (std::size_t m = 0; m < iface.mMethodCount; ++m) {
      const ZsMethod& method = iface.mMethods[m];
      SCOPED_TRACE(std::string(iface.mName) + "." + method.mName);
      EXPECT_EQ(method.mSlot, 3 + m) << "slots follow the declaration order after nsISupports";
      EXPECT_EQ(method.mInterface, &iface);
      ASSERT_LT(method.mSlot, static_cast<unsigned>(kSlots));
      ZsArg args[8];
      for (ZsArg& arg : args) {
        arg.mACString = &unusedStrings[0];
      }
      ZsResult result{PR_FALSE, nullptr, &unusedStrings[1]};
      gCalledSlot = -1;
      const nsresult rv = method.mStub(reinterpret_cast<nsISupports*>(&object), args, &result);
      EXPECT_EQ(gCalledSlot, static_cast<int>(method.mSlot));
      EXPECT_EQ(rv, 0x00A00000u + method.mSlot) << "the stub returns the method's result";
    }
  }
}

TEST(StubSlotTest, DescriptionsFollowTheInterfaceFile) {
  // The interface as IZolvaneTools.idl declares it, written out independently.
  struct Expected {
    const char* mName;
    ZsKind mResult;
    ZsKind mParam;
  };
  const Expected kExpected[] = {
      {"fingerprint", ZsKind::kString, ZsKind::kACString},
      {"setKey", ZsKind::kBoolean, ZsKind::kACString},
      {"encrypt", ZsKind::kString, ZsKind::kACString},
      {"decrypt", ZsKind::kACString, ZsKind::kString},
  };
  const ZsInterface& iface = kScriptIZolvaneTools;
  EXPECT_STREQ(iface.mName, "IZolvaneTools");
  EXPECT_STREQ(iface.mNumber, "{9a8ac988-0d07-4fb9-8732-89d2c4a9749e}");
  EXPECT_TRUE(iface.mIID.Equals(IZolvaneTools::kIID));
  EXPECT_TRUE(iface.mScriptable);
  ASSERT_EQ(iface.mMethodCount, std::size(kExpected));
  for (std::size_t m = 0; m < iface.mMethodCount; ++m) {
    SCOPED_TRACE(kExpected[m].mName);
    EXPECT_STREQ(iface.mMethods[m].mName, kExpected[m].mName);
    EXPECT_EQ(iface.mMethods[m].mResult, kExpected[m].mResult);
    ASSERT_EQ(iface.mMethods[m].mParamCount, 1u);
    EXPECT_EQ(iface.mMethods[m].mParams[0].mKind, kExpected[m].mParam);
  }
}

}  // namespace
