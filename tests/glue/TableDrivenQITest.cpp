// NS_TableDrivenQI over a class with two interface bases.
#include "nsIFactory.h"
#include "nsIModule.h"
#include "nsISupportsImpl.h"

#include <gtest/gtest.h>

namespace {

class TwoBases final : public nsIFactory, public nsIModule {
 public:
  nsrefcnt count = 0;
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    const QITableEntry table[] = {
        {&nsIFactory::kIID, 0},
        {&nsIModule::kIID,
         static_cast<PROffset32>(reinterpret_cast<char*>(static_cast<nsIModule*>(this)) -
                                 reinterpret_cast<char*>(this))},
        {&nsISupports::kIID, 0},
        {nullptr, 0}};
    return NS_TableDrivenQI(this, table, aIID, aResult);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++count; }
  NS_IMETHOD_(nsrefcnt) Release() override { return --count; }
  NS_IMETHOD CreateInstance(nsISupports*, REFNSIID, void**) override { return NS_OK; }
  NS_IMETHOD LockFactory(PRBool) override { return NS_OK; }
  NS_IMETHOD GetClassObject(nsIComponentManager*, REFNSCID, REFNSIID, void**) override {
    return NS_OK;
  }
  NS_IMETHOD RegisterSelf(nsIComponentManager*, nsIFile*, const char*, const char*) override {
    return NS_OK;
  }
  NS_IMETHOD UnregisterSelf(nsIComponentManager*, nsIFile*, const char*) override { return NS_OK; }
  NS_IMETHOD CanUnload(nsIComponentManager*, PRBool*) override { return NS_OK; }
};

TEST(TableDrivenQITest, FindsEachRowAndAddRefsThroughIt) {
  TwoBases object;
  void* result = nullptr;
  ASSERT_EQ(object.QueryInterface(nsIModule::kIID, &result), NS_OK);
  EXPECT_EQ(result, static_cast<nsIModule*>(&object));
  EXPECT_NE(result, static_cast<void*>(&object));
  ASSERT_EQ(object.QueryInterface(nsISupports::kIID, &result), NS_OK);
  EXPECT_EQ(result, static_cast<nsIFactory*>(&object));
  EXPECT_EQ(object.count, 2u);

  const nsIID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  result = &object;
  EXPECT_EQ(object.QueryInterface(unknown, &result), NS_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(object.QueryInterface(nsIFactory::kIID, nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(object.count, 2u);
}

}  // namespace
