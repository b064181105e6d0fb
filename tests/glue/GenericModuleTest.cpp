// The generic module and generic factory over fake records and a fake registrar, with
// exact reference counts and live-object counts after every step.
#include "FakeHost.h"
#include "ZolvaneHostTesting.h"
#include "nsGenericFactory.h"
#include "nsISupportsImpl.h"
#include "nsXPCOM.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// clang-format off
constexpr nsCID kFirstCID  = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb}};
constexpr nsCID kSecondCID = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbc}};
constexpr nsCID kNoCtorCID = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbd}};
constexpr nsCID kOtherCID  = {0xdeadbeef, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr nsIID kOtherIID  = {0xdeadbeef, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 2}};
// clang-format on

// Counters the fake records' hooks write; reset by the fixture.
struct Counters {
  int liveObjects = 0;
  int constructorCalls = 0;
  nsISupports* lastOuter = nullptr;
  const nsIID* lastIID = nullptr;
  int factoryDestructions = 0;
  int moduleCtorCalls = 0;
  nsresult moduleCtorResult = NS_OK;
  int moduleDtorCalls = 0;
  int registerHookCalls = 0;
  nsresult registerHookResult = NS_OK;
  int unregisterHookCalls = 0;
  const nsModuleComponentInfo* hookInfo = nullptr;
};
Counters gCount;

// A minimal instance class for the records' constructor.
class FakeObject final : public nsISupports {
 public:
  FakeObject() { ++gCount.liveObjects; }
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    static const QITableEntry kTable[] = {{&nsISupports::kIID, 0}, {nullptr, 0}};
    return NS_TableDrivenQI(this, kTable, aIID, aResult);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++mRefCnt; }
  NS_IMETHOD_(nsrefcnt) Release() override {
    if (--mRefCnt == 0) {
      delete this;
      return 0;
    }
    return mRefCnt;
  }

 private:
  ~FakeObject() { --gCount.liveObjects; }
  nsrefcnt mRefCnt = 0;
};

nsresult FakeConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  ++gCount.constructorCalls;
  gCount.lastOuter = aOuter;
  gCount.lastIID = &aIID;
  *aResult = nullptr;
  if (aOuter) {
    return NS_ERROR_NO_AGGREGATION;
  }
  auto* object = new FakeObject;
  object->AddRef();
  const nsresult rv = object->QueryInterface(aIID, aResult);
  object->Release();
  return rv;
}
nsresult FactoryDestructorHook() {
  ++gCount.factoryDestructions;
  return NS_OK;
}
nsresult ModuleCtor(nsIModule*) {
  ++gCount.moduleCtorCalls;
  return gCount.moduleCtorResult;
}
void ModuleDtor(nsIModule*) { ++gCount.moduleDtorCalls; }
nsresult RegisterHook(nsIComponentManager*, nsIFile*, const char*, const char*,
                      const nsModuleComponentInfo* aInfo) {
  ++gCount.registerHookCalls;
  gCount.hookInfo = aInfo;
  return gCount.registerHookResult;
}
nsresult UnregisterHook(nsIComponentManager*, nsIFile*, const char*, const nsModuleComponentInfo*) {
  ++gCount.unregisterHookCalls;
  return NS_ERROR_FAILURE;  // ignored by UnregisterSelf
}

nsIClassInfo* gFirstClassInfo = nullptr;
nsIClassInfo* gNoCtorClassInfo = nullptr;

// clang-format off
const nsModuleComponentInfo kComponents[] = {
  {"First class", kFirstCID, "@test.example/first;1", FakeConstructor,
   RegisterHook, UnregisterHook, FactoryDestructorHook, nullptr, nullptr,
   &gFirstClassInfo, nsIClassInfo::SINGLETON | nsIClassInfo::THREADSAFE},
  {"Second class", kSecondCID, nullptr, FakeConstructor,
   nullptr, nullptr, FactoryDestructorHook, nullptr, nullptr, nullptr, 0},
  {"No constructor", kNoCtorCID, "@test.example/none;1", nullptr,
   nullptr, nullptr, FactoryDestructorHook, nullptr, nullptr, &gNoCtorClassInfo, 0},
};
// clang-format on
const nsModuleInfo kModuleInfo = {
    NS_MODULEINFO_VERSION, "\"TestModule\"", kComponents, 3, ModuleCtor, ModuleDtor};

// Reads a count without changing it.
nsrefcnt CountOf(nsISupports* aObject) {
  aObject->AddRef();
  return aObject->Release();
}

class GenericModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCount = Counters{};
    gFirstClassInfo = nullptr;
    gNoCtorClassInfo = nullptr;
    mLiveBlocks = ZolvaneHost_LiveAllocations();
    ASSERT_EQ(NS_NewGenericModule2(&kModuleInfo, &mModule), NS_OK);
    ASSERT_NE(mModule, nullptr);
  }
  void TearDown() override {
    if (mModule) {
      EXPECT_EQ(mModule->Release(), 0u);
    }
    ZolvaneHost_FailAllocAfter(0);
    EXPECT_EQ(host.refCount, 1u) << "the glue kept or dropped a reference to the host";
    EXPECT_EQ(gCount.liveObjects, 0);
    EXPECT_EQ(ZolvaneHost_LiveAllocations(), mLiveBlocks);
  }

  nsIFactory* GetFactory(const nsCID& aCID) {
    void* result = nullptr;
    EXPECT_EQ(mModule->GetClassObject(host.manager(), aCID, nsIFactory::kIID, &result), NS_OK);
    return static_cast<nsIFactory*>(result);
  }

  FakeHost host;
  nsIModule* mModule = nullptr;
  long mLiveBlocks = 0;
};

TEST_F(GenericModuleTest, ModuleCountsAndAnswersOnlyItsInterfaces) {
  EXPECT_EQ(CountOf(mModule), 1u);
  EXPECT_EQ(mModule->AddRef(), 2u);
  EXPECT_EQ(mModule->Release(), 1u);

  void* asModule = nullptr;
  void* asSupports = nullptr;
  ASSERT_EQ(mModule->QueryInterface(nsIModule::kIID, &asModule), NS_OK);
  ASSERT_EQ(mModule->QueryInterface(nsISupports::kIID, &asSupports), NS_OK);
  EXPECT_EQ(asModule, mModule);
  EXPECT_EQ(asSupports, mModule);
  EXPECT_EQ(CountOf(mModule), 3u);
  mModule->Release();
  mModule->Release();

  for (const nsIID* iid : {&nsIFactory::kIID, &nsIClassInfo::kIID, &kOtherIID}) {
    void* result = &asModule;
    EXPECT_EQ(mModule->QueryInterface(*iid, &result), NS_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(CountOf(mModule), 1u);
  EXPECT_EQ(gCount.moduleCtorCalls, 0) << "nothing runs before the first class object";
}

TEST_F(GenericModuleTest, GetClassObjectRefusesBadRequests) {
  EXPECT_EQ(mModule->GetClassObject(host.manager(), kFirstCID, nsIFactory::kIID, nullptr),
            NS_ERROR_INVALID_POINTER);
  void* result = &result;
  EXPECT_EQ(mModule->GetClassObject(host.manager(), kOtherCID, nsIFactory::kIID, &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(result, nullptr);

  // A factory interface the factory does not have: the new factory is gone at once.
  result = &result;
  const int destroyedBefore = gCount.factoryDestructions;
  EXPECT_EQ(mModule->GetClassObject(host.manager(), kSecondCID, kOtherIID, &result),
            NS_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(gCount.factoryDestructions, destroyedBefore + 1);
}

TEST_F(GenericModuleTest, InitialisationRunsOnceAndRetriesAfterFailure) {
  gCount.moduleCtorResult = NS_ERROR_ABORT;
  void* result = nullptr;
  EXPECT_EQ(mModule->GetClassObject(host.manager(), kFirstCID, nsIFactory::kIID, &result),
            NS_ERROR_ABORT);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(gCount.moduleCtorCalls, 1);

  gCount.moduleCtorResult = NS_OK;
  host.answerRegistrar = false;
  EXPECT_EQ(mModule->GetClassObject(host.manager(), kFirstCID, nsIFactory::kIID, &result),
            NS_NOINTERFACE);
  EXPECT_EQ(gCount.moduleCtorCalls, 2);
  EXPECT_EQ(gNoCtorClassInfo, nullptr);

  host.answerRegistrar = true;
  nsIFactory* first = GetFactory(kFirstCID);
  nsIFactory* second = GetFactory(kSecondCID);
  EXPECT_EQ(gCount.moduleCtorCalls, 3);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Initialisation made and kept a factory for the record without constructor (its
  // class info is reachable) and registered none: no record asks for eager class info.
  EXPECT_NE(gNoCtorClassInfo, nullptr);
  EXPECT_TRUE(host.calls.empty());
  first->Release();
  second->Release();

  // Teardown: the kept factory goes, then the module destructor hook runs.
  const int destroyedBefore = gCount.factoryDestructions;
  EXPECT_EQ(mModule->Release(), 0u);
  mModule = nullptr;
  EXPECT_EQ(gCount.factoryDestructions, destroyedBefore + 1);
  EXPECT_EQ(gNoCtorClassInfo, nullptr);
  EXPECT_EQ(gCount.moduleDtorCalls, 1);
}

TEST_F(GenericModuleTest, UninitialisedModuleTearsDownWithoutDestructorHook) {
  EXPECT_EQ(mModule->Release(), 0u);
  mModule = nullptr;
  EXPECT_EQ(gCount.moduleDtorCalls, 0);
}

TEST_F(GenericModuleTest, EveryRequestMakesANewFactory) {
  nsIFactory* a = GetFactory(kFirstCID);
  nsIFactory* b = GetFactory(kFirstCID);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(CountOf(a), 1u);
  EXPECT_EQ(CountOf(b), 1u);
  // The class-info slot follows the newest factory, and any factory's end clears it.
  void* bInfo = nullptr;
  ASSERT_EQ(b->QueryInterface(nsIClassInfo::kIID, &bInfo), NS_OK);
  EXPECT_EQ(gFirstClassInfo, bInfo);
  static_cast<nsIClassInfo*>(bInfo)->Release();
  const int destroyedBefore = gCount.factoryDestructions;
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(gCount.factoryDestructions, destroyedBefore + 1);
  EXPECT_EQ(gFirstClassInfo, nullptr);
  EXPECT_EQ(b->Release(), 0u);
  EXPECT_EQ(gCount.factoryDestructions, destroyedBefore + 2);
}

TEST_F(GenericModuleTest, FactoryAnswersItsFourInterfaces) {
  nsIFactory* factory = GetFactory(kFirstCID);
  ASSERT_NE(factory, nullptr);
  auto* base = reinterpret_cast<char*>(factory);
  struct Case {
    const nsIID* iid;
    const char* name;
    std::ptrdiff_t offset;
  };
  const Case cases[] = {
      {&nsIGenericFactory::kIID, "nsIGenericFactory", 0},
      {&nsIFactory::kIID, "nsIFactory", 0},
      {&nsISupports::kIID, "nsISupports", 0},
      {&nsIClassInfo::kIID, "nsIClassInfo", static_cast<std::ptrdiff_t>(sizeof(void*))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* result = nullptr;
    ASSERT_EQ(factory->QueryInterface(*c.iid, &result), NS_OK);
    EXPECT_EQ(static_cast<char*>(result) - base, c.offset);
    EXPECT_EQ(CountOf(factory), 2u) << "one count for both bases";
    EXPECT_EQ(static_cast<nsISupports*>(result)->Release(), 1u);
  }
  void* result = &result;
  EXPECT_EQ(factory->QueryInterface(nsIModule::kIID, &result), NS_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(GenericModuleTest, CreateInstancePassesThroughToTheConstructor) {
  nsIFactory* factory = GetFactory(kFirstCID);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->LockFactory(PR_TRUE), NS_OK);
  EXPECT_EQ(factory->LockFactory(PR_FALSE), NS_OK);

  void* result = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, nsISupports::kIID, &result), NS_OK);
  EXPECT_EQ(gCount.lastIID, &nsISupports::kIID) << "the interface ID is passed through";
  EXPECT_EQ(gCount.liveObjects, 1);
  EXPECT_EQ(static_cast<nsISupports*>(result)->Release(), 0u);

  FakeObject* outerObject = nullptr;
  {
    void* made = nullptr;
    ASSERT_EQ(FakeConstructor(nullptr, nsISupports::kIID, &made), NS_OK);
    outerObject = static_cast<FakeObject*>(made);
  }
  result = &result;
  EXPECT_EQ(factory->CreateInstance(outerObject, nsISupports::kIID, &result),
            NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(gCount.lastOuter, outerObject);
  EXPECT_EQ(result, nullptr);
  outerObject->Release();

  EXPECT_EQ(factory->CreateInstance(nullptr, kOtherIID, &result), NS_NOINTERFACE);
  EXPECT_EQ(gCount.liveObjects, 0);
  factory->Release();

  // A record without constructor cannot make instances.
  nsIGenericFactory* bare = nullptr;
  ASSERT_EQ(NS_NewGenericFactory(&bare, &kComponents[2]), NS_OK);
  const nsModuleComponentInfo* info = nullptr;
  EXPECT_EQ(bare->GetComponentInfo(&info), NS_OK);
  EXPECT_EQ(info, &kComponents[2]);
  EXPECT_EQ(bare->CreateInstance(nullptr, nsISupports::kIID, &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(bare->Release(), 0u);
}

TEST_F(GenericModuleTest, ClassInfoIsReadFromTheRecord) {
  nsIFactory* factory = GetFactory(kFirstCID);
  ASSERT_NE(factory, nullptr);
  void* raw = nullptr;
  ASSERT_EQ(factory->QueryInterface(nsIClassInfo::kIID, &raw), NS_OK);
  auto* info = static_cast<nsIClassInfo*>(raw);

  char* text = nullptr;
  ASSERT_EQ(info->GetContractID(&text), NS_OK);
  EXPECT_STREQ(text, "@test.example/first;1");
  EXPECT_NE(text, kComponents[0].mContractID) << "a copy the caller owns";
  NS_Free(text);
  ASSERT_EQ(info->GetClassDescription(&text), NS_OK);
  EXPECT_STREQ(text, "First class");
  NS_Free(text);

  nsCID* cid = nullptr;
  ASSERT_EQ(info->GetClassID(&cid), NS_OK);
  EXPECT_TRUE(cid->Equals(kFirstCID));
  NS_Free(cid);
  nsCID inPlace{};
  EXPECT_EQ(info->GetClassIDNoAlloc(&inPlace), NS_OK);
  EXPECT_TRUE(inPlace.Equals(kFirstCID));

  PRUint32 value = 99;
  EXPECT_EQ(info->GetImplementationLanguage(&value), NS_OK);
  EXPECT_EQ(value, nsIProgrammingLanguage::CPLUSPLUS);
  EXPECT_EQ(info->GetFlags(&value), NS_OK);
  EXPECT_EQ(value, nsIClassInfo::SINGLETON | nsIClassInfo::THREADSAFE);
  nsIID** array = reinterpret_cast<nsIID**>(&value);
  value = 5;
  EXPECT_EQ(info->GetInterfaces(&value, &array), NS_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(array, nullptr);
  nsISupports* helper = factory;
  EXPECT_EQ(info->GetHelperForLanguage(nsIProgrammingLanguage::JAVASCRIPT, &helper), NS_OK);
  EXPECT_EQ(helper, nullptr);

  // Out of memory: a clear code and a null result, nothing allocated.
  text = reinterpret_cast<char*>(&value);
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(info->GetContractID(&text), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(text, nullptr);
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(info->GetClassID(&cid), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(cid, nullptr);
  ZolvaneHost_FailAllocAfter(0);

  info->Release();
  EXPECT_EQ(factory->Release(), 0u);

  // A record without contract ID gives null, successfully.
  nsIFactory* second = GetFactory(kSecondCID);
  ASSERT_EQ(second->QueryInterface(nsIClassInfo::kIID, &raw), NS_OK);
  text = reinterpret_cast<char*>(&value);
  EXPECT_EQ(static_cast<nsIClassInfo*>(raw)->GetContractID(&text), NS_OK);
  EXPECT_EQ(text, nullptr);
  static_cast<nsIClassInfo*>(raw)->Release();
  second->Release();
}

TEST_F(GenericModuleTest, RegisterSelfPassesEverythingThroughInOrder) {
  auto* file = reinterpret_cast<nsIFile*>(&host);  // only compared, never called
  static const char kLoader[] = "abs:/somewhere/libtest.so";
  static const char kType[] = "application/x-mozilla-native";
  ASSERT_EQ(mModule->RegisterSelf(host.manager(), file, kLoader, kType), NS_OK);
  ASSERT_EQ(host.calls.size(), 2u) << "records without constructor are not registered";
  const nsCID* expected[] = {&kFirstCID, &kSecondCID};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const RegistrarCall& call = host.calls[i];
    EXPECT_EQ(call.method, "RegisterFactoryLocation");
    EXPECT_TRUE(call.cid.Equals(*expected[i]));
    EXPECT_EQ(call.className, kComponents[i].mDescription);
    EXPECT_EQ(call.contractID, kComponents[i].mContractID);
    EXPECT_EQ(call.file, file);
    EXPECT_EQ(call.loaderStr, kLoader);
    EXPECT_EQ(call.type, kType);
  }
  EXPECT_EQ(gCount.registerHookCalls, 1);
  EXPECT_EQ(gCount.hookInfo, &kComponents[0]);
}

TEST_F(GenericModuleTest, RegisterSelfStopsAtTheFirstFailure) {
  host.failRegistrationAt = 0;
  EXPECT_EQ(mModule->RegisterSelf(host.manager(), nullptr, "x", "y"), NS_ERROR_FACTORY_EXISTS);
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(gCount.registerHookCalls, 0);

  host.calls.clear();
  host.failRegistrationAt = -1;
  gCount.registerHookResult = NS_ERROR_UNEXPECTED;
  EXPECT_EQ(mModule->RegisterSelf(host.manager(), nullptr, "x", "y"), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(host.calls.size(), 1u) << "the hook's failure stops the walk too";

  host.calls.clear();
  host.answerRegistrar = false;
  EXPECT_EQ(mModule->RegisterSelf(host.manager(), nullptr, "x", "y"), NS_NOINTERFACE);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(GenericModuleTest, UnregisterSelfCoversEveryRecordAndSucceeds) {
  auto* file = reinterpret_cast<nsIFile*>(&host);
  EXPECT_EQ(mModule->UnregisterSelf(host.manager(), file, "x"), NS_OK);
  ASSERT_EQ(host.calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(host.calls[i].method, "UnregisterFactoryLocation");
    EXPECT_TRUE(host.calls[i].cid.Equals(kComponents[i].mCID));
    EXPECT_EQ(host.calls[i].file, file);
  }
  EXPECT_EQ(gCount.unregisterHookCalls, 1);
  host.answerRegistrar = false;
  EXPECT_EQ(mModule->UnregisterSelf(host.manager(), file, "x"), NS_OK);
}

TEST_F(GenericModuleTest, CanUnloadAlwaysSaysNo) {
  PRBool answer = PR_TRUE;
  EXPECT_EQ(mModule->CanUnload(host.manager(), &answer), NS_OK);
  EXPECT_EQ(answer, PR_FALSE);
  EXPECT_EQ(mModule->CanUnload(host.manager(), nullptr), NS_ERROR_INVALID_POINTER);
}

// A record with a constructor that asks for eager class info is registered as a
// factory object during initialisation; the registrar's failure fails the request.
TEST(GenericModuleEagerTest, EagerRecordIsRegisteredAtInitialisation) {
  gCount = Counters{};
  static nsIClassInfo* eagerInfo = nullptr;
  static const nsModuleComponentInfo kEager[] = {
      {"Eager", kFirstCID, "@test.example/eager;1", FakeConstructor, nullptr, nullptr,
       FactoryDestructorHook, nullptr, nullptr, &eagerInfo, nsIClassInfo::EAGER_CLASSINFO}};
  static const nsModuleInfo kEagerModule = {
      NS_MODULEINFO_VERSION, "eager", kEager, 1, nullptr, nullptr};
  FakeHost host;
  nsIModule* module = nullptr;
  ASSERT_EQ(NS_NewGenericModule2(&kEagerModule, &module), NS_OK);

  host.failRegistrationAt = 0;
  void* result = nullptr;
  EXPECT_EQ(module->GetClassObject(host.manager(), kFirstCID, nsIFactory::kIID, &result),
            NS_ERROR_FACTORY_EXISTS);
  EXPECT_EQ(gCount.factoryDestructions, 1) << "the unregistered factory was released";

  ASSERT_EQ(module->GetClassObject(host.manager(), kFirstCID, nsIFactory::kIID, &result), NS_OK);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].method, "RegisterFactory");
  EXPECT_TRUE(host.calls[1].cid.Equals(kFirstCID));
  EXPECT_EQ(host.calls[1].className, kEager[0].mDescription);
  EXPECT_EQ(host.calls[1].contractID, kEager[0].mContractID);
  EXPECT_NE(host.calls[1].factory, nullptr);
  // The fake registrar keeps no reference, so that factory is gone again; the request
  // got its own.
  EXPECT_EQ(gCount.factoryDestructions, 2);
  EXPECT_EQ(static_cast<nsIFactory*>(result)->Release(), 0u);
  EXPECT_EQ(module->Release(), 0u);
  EXPECT_EQ(host.refCount, 1u);
}

TEST(GenericFactoryTest, ReplacingTheRecordMovesTheClassInfoSlot) {
  static nsIClassInfo* slotA = nullptr;
  static nsIClassInfo* slotB = nullptr;
  static const nsModuleComponentInfo kA = {"A",     kFirstCID, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr,   nullptr, &slotA,  0};
  static const nsModuleComponentInfo kB = {"B",     kSecondCID, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr,    nullptr, &slotB,  0};
  nsIGenericFactory* factory = nullptr;
  ASSERT_EQ(NS_NewGenericFactory(&factory, &kA), NS_OK);
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  void* asInfo = nullptr;
  ASSERT_EQ(factory->QueryInterface(nsIClassInfo::kIID, &asInfo), NS_OK);
  EXPECT_EQ(slotA, asInfo);
  EXPECT_EQ(factory->SetComponentInfo(&kB), NS_OK);
  EXPECT_EQ(slotA, nullptr);
  EXPECT_EQ(slotB, asInfo);
  EXPECT_EQ(static_cast<nsIClassInfo*>(asInfo)->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(slotB, nullptr);
  EXPECT_EQ(NS_NewGenericFactory(nullptr, &kA), NS_ERROR_INVALID_POINTER);
}

// A factory made without a record: null out-pointers are refused before anything else,
// and what only the record can tell is not available, with null handed out.
TEST(GenericFactoryTest, WithoutARecordTheRecordsValuesAreNotAvailable) {
  nsIGenericFactory* factory = nullptr;
  ASSERT_EQ(NS_NewGenericFactory(&factory, nullptr), NS_OK);
  void* raw = nullptr;
  ASSERT_EQ(factory->QueryInterface(nsIClassInfo::kIID, &raw), NS_OK);
  auto* info = static_cast<nsIClassInfo*>(raw);

  EXPECT_EQ(info->GetContractID(nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(info->GetClassDescription(nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(info->GetClassID(nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(info->GetFlags(nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(info->GetClassIDNoAlloc(nullptr), NS_ERROR_INVALID_POINTER);

  char kept = 'k';
  char* text = &kept;
  EXPECT_EQ(info->GetContractID(&text), NS_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(text, nullptr);
  text = &kept;
  EXPECT_EQ(info->GetClassDescription(&text), NS_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(text, nullptr);
  nsCID sentinel{};
  nsCID* cid = &sentinel;
  EXPECT_EQ(info->GetClassID(&cid), NS_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(cid, nullptr);
  PRUint32 flags = 7;
  EXPECT_EQ(info->GetFlags(&flags), NS_ERROR_NOT_AVAILABLE);
  nsCID inPlace{};
  EXPECT_EQ(info->GetClassIDNoAlloc(&inPlace), NS_ERROR_NOT_AVAILABLE);

  // No hooks to ask: the empty answers.
  PRUint32 count = 7;
  nsIID** array = reinterpret_cast<nsIID**>(&count);
  EXPECT_EQ(info->GetInterfaces(&count, &array), NS_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(array, nullptr);
  void* none = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, nsISupports::kIID, &none),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  info->Release();
  EXPECT_EQ(factory->Release(), 0u);
}

// Destructor hooks that take and drop a reference to the object being destroyed: the
// count is held at 1 while it goes, so the inner Release neither reaches 0 nor deletes
// a second time.
nsrefcnt gInnerRelease = 99;
nsIClassInfo* gDyingInfo = nullptr;
void ReentrantModuleDtor(nsIModule* aSelf) {
  aSelf->AddRef();
  gInnerRelease = aSelf->Release();
}
nsresult ReentrantFactoryDtor() {
  // The record's class-info slot still names the factory while its hook runs.
  gDyingInfo->AddRef();
  gInnerRelease = gDyingInfo->Release();
  return NS_OK;
}

TEST(GenericModuleReleaseTest, DestructionIsStableAgainstItsOwnReferences) {
  static const nsModuleComponentInfo kRow[] = {{"Reentrant", kFirstCID, nullptr, FakeConstructor,
                                                nullptr, nullptr, ReentrantFactoryDtor, nullptr,
                                                nullptr, &gDyingInfo, 0}};
  static const nsModuleInfo kReentrant = {NS_MODULEINFO_VERSION, "reentrant", kRow, 1, nullptr,
                                          ReentrantModuleDtor};
  FakeHost host;
  nsIModule* module = nullptr;
  ASSERT_EQ(NS_NewGenericModule2(&kReentrant, &module), NS_OK);
  void* factory = nullptr;
  ASSERT_EQ(module->GetClassObject(host.manager(), kFirstCID, nsIFactory::kIID, &factory), NS_OK);
  ASSERT_NE(gDyingInfo, nullptr);
  gInnerRelease = 99;
  EXPECT_EQ(static_cast<nsIFactory*>(factory)->Release(), 0u);
  EXPECT_EQ(gInnerRelease, 1u) << "the factory's count during its destruction";
  EXPECT_EQ(gDyingInfo, nullptr);
  gInnerRelease = 99;
  EXPECT_EQ(module->Release(), 0u);  // initialised, so the destructor hook runs
  EXPECT_EQ(gInnerRelease, 1u) << "the module's count during its destruction";
  EXPECT_EQ(host.refCount, 1u);
}

}  // namespace
