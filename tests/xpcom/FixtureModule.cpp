// Component libraries for the runtime's tests, one source built several ways
// (FIXTURE_MODE): a well-behaved module, and modules that fail at each stage a host
// goes through. Built on the glue, like a real component.
#include "nsGenericFactory.h"
#include "nsIGenericFactory.h"
#include "nsISupportsImpl.h"

#define FIXTURE_GOOD 1
#define FIXTURE_GETMODULE_FAILS 2
#define FIXTURE_REGISTRATION_FAILS 3
#define FIXTURE_NULL_OBJECT 4
#define FIXTURE_NO_ENTRY_POINT 5
#define FIXTURE_NO_MODULE 6

#ifndef FIXTURE_MODE
#error "FIXTURE_MODE must be set"
#endif

namespace {

// {0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}
constexpr nsCID kFixtureCID = {
    0x0f1e2d3c, 0x4b5a, 0x6978, {0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0}};
// {0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f1}
constexpr nsCID kSecondCID = {
    0x0f1e2d3c, 0x4b5a, 0x6978, {0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf1}};

int gLiveObjects = 0;

class FixtureObject final : public nsISupports {
 public:
  FixtureObject() { ++gLiveObjects; }
  FixtureObject(const FixtureObject&) = delete;
  FixtureObject& operator=(const FixtureObject&) = delete;
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    static const QITableEntry kTable[] = {{&nsISupports::kIID, 0}, {nullptr, 0}};
    return NS_TableDrivenQI(this, kTable, aIID, aResult);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++mRefCnt; }
  NS_IMETHOD_(nsrefcnt) Release() override {
    if (--mRefCnt == 0) {
      mRefCnt = 1;
      delete this;
      return 0;
    }
    return mRefCnt;
  }

 private:
  ~FixtureObject() { --gLiveObjects; }
  nsrefcnt mRefCnt = 0;
};

nsresult FixtureConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  *aResult = nullptr;
  if (aOuter) {
    return NS_ERROR_NO_AGGREGATION;
  }
#if FIXTURE_MODE == FIXTURE_NULL_OBJECT
  (void)aIID;
  return NS_OK;  // claims success, makes nothing
#else
  auto* object = new FixtureObject;
  object->AddRef();
  const nsresult rv = object->QueryInterface(aIID, aResult);
  object->Release();
  return rv;
#endif
}

[[maybe_unused]] nsresult FailingRegisterHook(nsIComponentManager*, nsIFile*, const char*,
                                              const char*, const nsModuleComponentInfo*) {
  return NS_ERROR_FACTORY_EXISTS;
}

// clang-format off
const nsModuleComponentInfo kComponents[] = {
  {"Fixture class", kFixtureCID, "@test.example/fixture;1", FixtureConstructor,
   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
  {"Second fixture class", kSecondCID, "@test.example/fixture-second;1", FixtureConstructor,
#if FIXTURE_MODE == FIXTURE_REGISTRATION_FAILS
   FailingRegisterHook,
#else
   nullptr,
#endif
   nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
// clang-format on
[[maybe_unused]] const nsModuleInfo kModuleInfo = {
    NS_MODULEINFO_VERSION, "\"FixtureModule\"", kComponents, 2, nullptr, nullptr};

}  // namespace

// The exports: the entry point (in every mode but one) and a counter the tests read
// through dlsym.
extern "C" NS_EXPORT int FixtureLiveObjects();
extern "C" NS_EXPORT nsresult NSGetModule(nsIComponentManager* aCompMgr, nsIFile* aLocation,
                                          nsIModule** aResult);

extern "C" NS_EXPORT int FixtureLiveObjects() { return gLiveObjects; }

#if FIXTURE_MODE != FIXTURE_NO_ENTRY_POINT
extern "C" NS_EXPORT nsresult NSGetModule(nsIComponentManager*, nsIFile*, nsIModule** aResult) {
#if FIXTURE_MODE == FIXTURE_GETMODULE_FAILS
  (void)aResult;
  return NS_ERROR_OUT_OF_MEMORY;
#elif FIXTURE_MODE == FIXTURE_NO_MODULE
  (void)aResult;
  return NS_OK;  // claims success, hands out nothing
#else
  return NS_NewGenericModule2(&kModuleInfo, aResult);
#endif
}
#endif
