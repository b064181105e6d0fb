// The host runtime: loading component libraries, the registrar's records, instance
// creation through cached factories, failure codes and messages, shutdown.
#include "ZolvaneHostRuntime.h"
#include "ZolvaneHostTesting.h"
#include "nsError.h"
#include "nsXPCOM.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// clang-format off
constexpr nsCID kFixtureCID = {0x0f1e2d3c, 0x4b5a, 0x6978, {0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0}};
constexpr nsCID kSecondCID  = {0x0f1e2d3c, 0x4b5a, 0x6978, {0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf1}};
// No fixture library registers this class. Tests use it as a free key for their own registrations,
// and ResolvedClass returns it to mean that a contract names nothing.
constexpr nsCID kUnknownCID = {0x12345678, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 9}};
// clang-format on
constexpr char kFixtureContract[] = "@test.example/fixture;1";

// Expected file paths, loader strings and some messages hold the resolved path, so they are built
// through this. If the path cannot be resolved it comes back as given.
std::string RealPath(const char* aPath) {
  char resolved[PATH_MAX];
  return realpath(aPath, resolved) ? resolved : aPath;
}

// The fixture's live-object counter, read from the copy of the library the runtime
// loaded (the same handle: dlopen finds it already loaded).
int FixtureLiveObjects(const char* aPath) {
  // RTLD_NOLOAD gives a handle only for a library that is already mapped, so asking never loads
  // it. The -1 below therefore tells "not mapped" from a mapped library with 0 live objects, and
  // tests rely on that difference.
  void* handle = dlopen(aPath, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    return -1;
  }
  auto count = reinterpret_cast<int (*)()>(dlsym(handle, "FixtureLiveObjects"));
  const int live = count ? count() : -1;
  dlclose(handle);  // drops only our extra handle
  return live;
}

// Release returns the count that is left, which after the paired AddRef is the count before the
// call. With one holder it goes 1, 2, 1 and the result is 1. The object must already be held by
// someone, or this Release would destroy it.
nsrefcnt CountOf(nsISupports* aObject) {
  aObject->AddRef();
  return aObject->Release();
}

// Gives each test a fresh runtime and checks after shutdown that no host allocation is left over.
// A test must therefore release each reference and free each string or class ID it received, or
// TearDown fails even when the test's own checks passed.
class HostRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the runtime exists, so that the comparison in TearDown also covers what the
    // runtime itself allocates.
    mLive = ZolvaneHost_LiveAllocations();
    ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
    cm = ZolvaneHost_ComponentManager(rt);
    reg = ZolvaneHost_ComponentRegistrar(rt);
  }
  void TearDown() override {
    // rt is null here when a test has already shut its runtime down, so the call has to accept
    // null. It must come before the count is compared, because the runtime's own allocations go
    // only with it.
    ZolvaneHost_ShutdownRuntime(rt);
    EXPECT_EQ(ZolvaneHost_LiveAllocations(), mLive);
    // The path is set only once MakeLoop has its directory. The link goes first, since rmdir
    // removes only an empty directory.
    if (!mLoop.empty()) {
      unlink(mLoop.c_str());
      rmdir(mLoopDir.c_str());
    }
  }
  // A path that stat cannot follow (a link to itself), made on first use.
  void MakeLoop() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zolvane-runtime-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mLoopDir = pattern;
    mLoop = mLoopDir + "/loop.so";
    // Link and target are the same path, so following it ends in ELOOP. The load test expects that
    // error's text in the message, which sets this case apart from a missing file.
    ASSERT_EQ(symlink(mLoop.c_str(), mLoop.c_str()), 0);
  }
  std::string LastError() const { return ZolvaneHost_LastError(rt); }

  ZolvaneHostRuntime* rt = nullptr;
  // cm and reg are borrowed from the runtime and are not released in TearDown. A test that makes
  // another runtime must fetch both again.
  nsIComponentManager* cm = nullptr;
  nsIComponentRegistrar* reg = nullptr;
  long mLive = 0;
  std::string mLoopDir;
  std::string mLoop;
};

// Several macros can share one value, and the table then holds a single name for it:
// NS_ERROR_NULL_POINTER comes back as NS_ERROR_INVALID_POINTER and NS_ERROR_ILLEGAL_VALUE as
// NS_ERROR_INVALID_ARG. A code that is not in the table gives null and no made-up text.
TEST(HostResultNameTest, NamesComeFromOneTable) {
  struct Case {
    nsresult code;
    const char* name;
  };
  const Case cases[] = {
      {NS_OK, "NS_OK"},
      {NS_ERROR_FAILURE, "NS_ERROR_FAILURE"},
      {NS_NOINTERFACE, "NS_NOINTERFACE"},
      {NS_ERROR_NULL_POINTER, "NS_ERROR_INVALID_POINTER"},
      {NS_ERROR_ILLEGAL_VALUE, "NS_ERROR_INVALID_ARG"},
      {NS_ERROR_OUT_OF_MEMORY, "NS_ERROR_OUT_OF_MEMORY"},
      {NS_ERROR_NO_AGGREGATION, "NS_ERROR_NO_AGGREGATION"},
      {NS_ERROR_FACTORY_NOT_REGISTERED, "NS_ERROR_FACTORY_NOT_REGISTERED"},
      {NS_ERROR_FILE_NOT_FOUND, "NS_ERROR_FILE_NOT_FOUND"},
      {0x80041234u, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "unknown");
    const char* name = ZolvaneHost_ResultName(c.code);
    if (c.name) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
  }
}

TEST_F(HostRuntimeTest, OneObjectIsManagerAndRegistrar) {
  void* asRegistrar = nullptr;
  void* asManager = nullptr;
  void* asSupports = nullptr;
  ASSERT_EQ(cm->QueryInterface(nsIComponentRegistrar::kIID, &asRegistrar), NS_OK);
  EXPECT_EQ(asRegistrar, reg);
  ASSERT_EQ(reg->QueryInterface(nsIComponentManager::kIID, &asManager), NS_OK);
  EXPECT_EQ(asManager, cm);
  ASSERT_EQ(reg->QueryInterface(nsISupports::kIID, &asSupports), NS_OK);
  EXPECT_EQ(asSupports, cm) << "one identity for nsISupports";
  // Three successful queries added one reference each to the one that was there: 3 + 1 = 4. Both
  // interfaces share this count, so the three releases below may go through either pointer.
  EXPECT_EQ(CountOf(cm), 4u);
  reg->Release();
  cm->Release();
  cm->Release();
  // Starts as a non-null value, so that finding null afterwards proves the failed call wrote it.
  // Other tests prepare their result pointers the same way.
  void* other = &other;
  EXPECT_EQ(cm->QueryInterface(nsIFactory::kIID, &other), NS_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(HostRuntimeTest, LoadFailuresGiveClearCodesAndMessages) {
  MakeLoop();
  struct Case {
    const char* name;
    std::string path;
    nsresult result;
    std::string message;
  };
  const std::string missing = std::string(SOURCE_DIR) + "/no-such-library.so";
  const Case cases[] = {
      {"missing file", missing, NS_ERROR_FILE_NOT_FOUND, "no such file: " + missing},
      {"text file", TEXT_FILE, NS_ERROR_FACTORY_NOT_LOADED,
       std::string("not a loadable library: ") + TEXT_FILE + ": "},
      {"directory", SOURCE_DIR, NS_ERROR_FACTORY_NOT_LOADED, "not a loadable library: "},
      {"no entry point", FIXTURE_NO_ENTRY_POINT, NS_ERROR_FAILURE,
       std::string("no NSGetModule in ") + FIXTURE_NO_ENTRY_POINT},
      {"NSGetModule fails", FIXTURE_GETMODULE_FAILS, NS_ERROR_OUT_OF_MEMORY,
       "NSGetModule of " + RealPath(FIXTURE_GETMODULE_FAILS) +
           " failed: NS_ERROR_OUT_OF_MEMORY (0x8007000e)"},
      {"registration fails", FIXTURE_REGISTRATION_FAILS, NS_ERROR_FACTORY_EXISTS,
       "registering the components of " + RealPath(FIXTURE_REGISTRATION_FAILS) +
           " failed: NS_ERROR_FACTORY_EXISTS"},
      {"NSGetModule gives no module", FIXTURE_NO_MODULE, NS_ERROR_FAILURE,
       "NSGetModule of " + RealPath(FIXTURE_NO_MODULE) + " returned no module"},
      {"unreadable path", mLoop, NS_ERROR_FAILURE,
       "cannot access " + mLoop + ": " + std::strerror(ELOOP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, c.path.c_str()), c.result);
    // rfind with position 0 can match only at the very start, so this is a prefix check. It leaves
    // room for what follows the expected text, such as the loader's own explanation or the numeric
    // code.
    EXPECT_EQ(LastError().rfind(c.message, 0), 0u) << LastError();
    // The pointer is given its own address as a non-null start value. A failed load must leave no
    // module to look up, and the lookup must clear the pointer.
    nsIModule* module = reinterpret_cast<nsIModule*>(&module);
    EXPECT_EQ(ZolvaneHost_GetModule(rt, c.path.c_str(), &module), NS_ERROR_NOT_AVAILABLE);
    EXPECT_EQ(module, nullptr);
  }
  // dlerror's own text is part of the message: it names the file it could not map.
  EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, TEXT_FILE), NS_ERROR_FACTORY_NOT_LOADED);
  // The 2 stands for the colon and space after the path. Only a longer message has any loader text
  // behind them.
  EXPECT_GT(LastError().size(),
            std::string("not a loadable library: ").size() + std::string(TEXT_FILE).size() + 2);
  EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, nullptr), NS_ERROR_INVALID_POINTER);
  // Failed loads are unloaded again and leave no registration behind, not even the
  // first component of the module whose second registration failed.
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_REGISTRATION_FAILS), -1) << "library still mapped";
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_NO_MODULE), -1) << "library still mapped";
  // Starts as true so that the false below has to come from the call.
  PRBool registered = PR_TRUE;
  // This is the first component of the module whose second one fails, so it had been registered
  // before the load gave up. False here means that the registration was taken back.
  EXPECT_EQ(reg->IsCIDRegistered(kFixtureCID, &registered), NS_OK);
  EXPECT_EQ(registered, PR_FALSE);
  EXPECT_EQ(reg->IsContractIDRegistered(kFixtureContract, &registered), NS_OK);
  EXPECT_EQ(registered, PR_FALSE);
}

TEST_F(HostRuntimeTest, LoadRegistersThroughTheRegistrar) {
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK) << LastError();
  const std::string path = RealPath(FIXTURE_GOOD);
  nsIFile* file = nullptr;
  ASSERT_EQ(ZolvaneHost_GetLibraryFile(rt, FIXTURE_GOOD, &file), NS_OK);
  EXPECT_STREQ(ZolvaneHost_FilePath(file), path.c_str());

  // The fixture's component table has two entries and each gives one registrar call, recorded in
  // table order. The arrays below follow that order.
  ASSERT_EQ(ZolvaneHost_RegistrarCallCount(rt), 2u);
  const nsCID* cids[] = {&kFixtureCID, &kSecondCID};
  const char* names[] = {"Fixture class", "Second fixture class"};
  const char* contracts[] = {kFixtureContract, "@test.example/fixture-second;1"};
  for (PRUint32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ZolvaneHostRegistrarCall call{};
    ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, i, &call), NS_OK);
    EXPECT_EQ(call.mMethod, ZOLVANE_HOST_REGISTER_FACTORY_LOCATION);
    EXPECT_TRUE(call.mCID.Equals(*cids[i]));
    EXPECT_STREQ(call.mClassName, names[i]);
    EXPECT_STREQ(call.mContractID, contracts[i]);
    // Compared by pointer: each registration must carry the very file object that the runtime
    // hands out for this library, not another one with an equal path.
    EXPECT_EQ(call.mFile, file);
    // The loader string is "abs:" and the resolved path, so a library at /a/b.so would be recorded
    // as abs:/a/b.so.
    EXPECT_EQ(std::string(call.mLoaderStr), "abs:" + path);
    EXPECT_STREQ(call.mType, "application/x-mozilla-native");
    EXPECT_EQ(call.mResult, NS_OK);
  }
  ZolvaneHostRegistrarCall none{};
  // With two calls recorded the valid indexes are 0 and 1, so the count itself is the first one
  // refused.
  EXPECT_EQ(ZolvaneHost_GetRegistrarCall(rt, 2, &none), NS_ERROR_INVALID_ARG);

  PRBool registered = PR_FALSE;
  EXPECT_EQ(reg->IsContractIDRegistered(kFixtureContract, &registered), NS_OK);
  EXPECT_EQ(registered, PR_TRUE);
  nsCID* cid = nullptr;
  ASSERT_EQ(reg->ContractIDToCID(kFixtureContract, &cid), NS_OK);
  EXPECT_TRUE(cid->Equals(kFixtureCID));
  // The registrar hands the class ID and the contract string over to the caller, who must free
  // them with NS_Free to keep the allocation count in balance.
  NS_Free(cid);
  char* contract = nullptr;
  ASSERT_EQ(reg->CIDToContractID(kSecondCID, &contract), NS_OK);
  EXPECT_STREQ(contract, contracts[1]);
  NS_Free(contract);

  // Loading again registers again, with the same module.
  nsIModule* first = nullptr;
  ASSERT_EQ(ZolvaneHost_GetModule(rt, FIXTURE_GOOD, &first), NS_OK);
  EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK);
  // Two calls from each load make four. The registrar accepts the same two classes again from
  // their own library and does not answer that they exist.
  EXPECT_EQ(ZolvaneHost_RegistrarCallCount(rt), 4u);
  nsIModule* second = nullptr;
  // Asks with the resolved path where the lookup above used the path given to the load. Both
  // spellings must lead to the same module.
  ASSERT_EQ(ZolvaneHost_GetModule(rt, path.c_str(), &second), NS_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CountOf(first), 3u) << "the runtime's reference and our two";
  first->Release();
  second->Release();
  file->Release();
}

TEST_F(HostRuntimeTest, InstancesComeFromOneCachedFactory) {
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK) << LastError();
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(cm->CreateInstanceByContractID(kFixtureContract, nullptr, nsISupports::kIID, &a),
            NS_OK);
  ASSERT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, &b), NS_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 2);
  // The constructor takes a reference, the query adds the caller's, and the constructor drops its
  // own: 1, 2, 1. The caller is left as the only owner, so one Release destroys the object.
  EXPECT_EQ(CountOf(static_cast<nsISupports*>(a)), 1u);

  void* f1 = nullptr;
  void* f2 = nullptr;
  ASSERT_EQ(cm->GetClassObject(kFixtureCID, nsIFactory::kIID, &f1), NS_OK);
  ASSERT_EQ(cm->GetClassObjectByContractID(kFixtureContract, nsIFactory::kIID, &f2), NS_OK);
  EXPECT_EQ(f1, f2) << "one factory per class, cached";
  // One reference is the runtime's cached one and the other two are f1 and f2. Without the cache
  // the two lookups would not have met in one object.
  EXPECT_EQ(CountOf(static_cast<nsIFactory*>(f1)), 3u);
  static_cast<nsIFactory*>(f1)->Release();
  static_cast<nsIFactory*>(f2)->Release();

  // The factory's own refusals come through unchanged, *result null.
  void* refused = &refused;
  // Passing an outer object asks for aggregation, which the fixture's constructor refuses before
  // it makes anything.
  EXPECT_EQ(
      cm->CreateInstance(kFixtureCID, static_cast<nsISupports*>(a), nsISupports::kIID, &refused),
      NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(LastError().find("NS_ERROR_NO_AGGREGATION"), std::string::npos) << LastError();
  // Here an object is made, but it does not support nsIFactory, so the constructor's own Release
  // destroys it again. The live count after this is still 2, for a and b.
  EXPECT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsIFactory::kIID, &refused), NS_NOINTERFACE);
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 2);

  static_cast<nsISupports*>(a)->Release();
  static_cast<nsISupports*>(b)->Release();
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 0);
}

TEST_F(HostRuntimeTest, LookupFailuresAreClear) {
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK) << LastError();
  void* result = &result;
  EXPECT_EQ(cm->CreateInstanceByContractID("@test.example/nothing;1", nullptr, nsISupports::kIID,
                                           &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(LastError(), "unknown contract ID: @test.example/nothing;1");
  result = &result;
  EXPECT_EQ(cm->CreateInstance(kUnknownCID, nullptr, nsISupports::kIID, &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(result, nullptr);
  // With no place to put the result the call is refused, even though the class is registered and
  // could be created.
  EXPECT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, nullptr),
            NS_ERROR_INVALID_POINTER);
  // The class is found and has a factory, but that factory is not an nsIModule. The answer is a
  // missing interface and not a missing class.
  EXPECT_EQ(cm->GetClassObject(kFixtureCID, nsIModule::kIID, &result), NS_NOINTERFACE);
  nsCID* cid = reinterpret_cast<nsCID*>(&result);
  EXPECT_EQ(reg->ContractIDToCID("@test.example/nothing;1", &cid), NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(cid, nullptr);
  nsISimpleEnumerator* enumerator = nullptr;
  EXPECT_EQ(reg->EnumerateCIDs(&enumerator), NS_ERROR_NOT_IMPLEMENTED);
}

// This fixture's constructor returns NS_OK with a null result. The runtime turns that into an
// error, so a caller that sees success may use the pointer without a further check.
TEST_F(HostRuntimeTest, SuccessWithoutObjectIsAFailure) {
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_NULL_OBJECT), NS_OK) << LastError();
  void* result = &result;
  EXPECT_EQ(cm->CreateInstanceByContractID(kFixtureContract, nullptr, nsISupports::kIID, &result),
            NS_ERROR_UNEXPECTED);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(LastError().find("made no object"), std::string::npos) << LastError();
}

TEST_F(HostRuntimeTest, UnregisterThenRegisterAgain) {
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK) << LastError();
  void* object = nullptr;
  ASSERT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, &object), NS_OK);

  nsIFile* file = nullptr;
  ASSERT_EQ(ZolvaneHost_GetLibraryFile(rt, FIXTURE_GOOD, &file), NS_OK);
  EXPECT_EQ(ZolvaneHost_UnregisterComponentLibrary(rt, FIXTURE_GOOD), NS_OK);
  // Two registrations from the load and two removals make four, so the loop below starts at index
  // 2. Removal follows the same order as registration: the fixture class first, then the second.
  ASSERT_EQ(ZolvaneHost_RegistrarCallCount(rt), 4u);
  for (PRUint32 i = 2; i < 4; ++i) {
    ZolvaneHostRegistrarCall call{};
    ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, i, &call), NS_OK);
    EXPECT_EQ(call.mMethod, ZOLVANE_HOST_UNREGISTER_FACTORY_LOCATION);
    EXPECT_TRUE(call.mCID.Equals(i == 2 ? kFixtureCID : kSecondCID));
    EXPECT_EQ(call.mFile, file);
    EXPECT_EQ(call.mResult, NS_OK);
  }
  // Only the contract and class records are gone at this point. The creation below fails as it
  // would for a class that had never been registered.
  PRBool registered = PR_TRUE;
  EXPECT_EQ(reg->IsContractIDRegistered(kFixtureContract, &registered), NS_OK);
  EXPECT_EQ(registered, PR_FALSE);
  void* none = nullptr;
  EXPECT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, &none),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  // The object made before is untouched: its library stays loaded.
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 1);
  static_cast<nsISupports*>(object)->Release();

  EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK);
  EXPECT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, &object), NS_OK);
  static_cast<nsISupports*>(object)->Release();
  file->Release();
  // This library was not loaded into the runtime, so there is nothing to unregister. That is
  // reported as an error and not passed over as success.
  EXPECT_EQ(ZolvaneHost_UnregisterComponentLibrary(rt, FIXTURE_NO_ENTRY_POINT),
            NS_ERROR_NOT_AVAILABLE);
}

// A factory object registered directly, without a library.
class CountingFactory final : public nsIFactory {
 public:
  // Starts at 1 for the test that owns the object on its stack. Release never deletes, so a count
  // back at 1 shows that all other holders have let go.
  nsrefcnt refs = 1;
  int made = 0;
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    if (aIID.Equals(nsIFactory::kIID) || aIID.Equals(nsISupports::kIID)) {
      ++refs;
      *aResult = this;
      return NS_OK;
    }
    *aResult = nullptr;
    return NS_NOINTERFACE;
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++refs; }
  NS_IMETHOD_(nsrefcnt) Release() override { return --refs; }
  // Ignores the requested interface. Since the instance is the factory itself, each creation
  // raises refs by one until the caller releases the instance.
  NS_IMETHOD CreateInstance(nsISupports*, REFNSIID, void** aResult) override {
    ++made;
    ++refs;  // hands out itself as the "instance"
    *aResult = static_cast<nsISupports*>(this);
    return NS_OK;
  }
  NS_IMETHOD LockFactory(PRBool) override { return NS_OK; }
};

TEST_F(HostRuntimeTest, DirectlyRegisteredFactoryIsHeldAndReleased) {
  CountingFactory factory;
  ASSERT_EQ(reg->RegisterFactory(kUnknownCID, "direct", "@test.example/direct;1", &factory), NS_OK);
  EXPECT_EQ(factory.refs, 2u) << "the registrar holds the factory";
  // A class that already has a factory refuses another registration with a factory, even when it
  // is the same one. The missing contract does not matter here.
  EXPECT_EQ(reg->RegisterFactory(kUnknownCID, "again", nullptr, &factory), NS_ERROR_FACTORY_EXISTS);
  void* instance = nullptr;
  ASSERT_EQ(cm->CreateInstanceByContractID("@test.example/direct;1", nullptr, nsISupports::kIID,
                                           &instance),
            NS_OK);
  EXPECT_EQ(factory.made, 1);
  static_cast<nsISupports*>(instance)->Release();
  CountingFactory stranger;
  // Removal needs the factory that was registered, not just the class ID. A different object is
  // refused and leaves the registration in place, which the next line depends on.
  EXPECT_EQ(reg->UnregisterFactory(kUnknownCID, &stranger), NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(reg->UnregisterFactory(kUnknownCID, &factory), NS_OK);
  // The registrar's reference went with the unregistration and the instance's with its Release, so
  // 3 at the peak is back to 1.
  EXPECT_EQ(factory.refs, 1u);

  // Registered from a file that no loaded library serves: a clear failure on use.
  nsIFile* file = nullptr;
  ASSERT_EQ(ZolvaneHost_NewFile("/nowhere/libnothing.so", &file), NS_OK);
  // Registering a location succeeds although the file does not exist, because the library is
  // needed only when an instance is asked for.
  ASSERT_EQ(reg->RegisterFactoryLocation(kUnknownCID, "elsewhere", nullptr, file, nullptr, nullptr),
            NS_OK);
  ZolvaneHostRegistrarCall call{};
  // Earlier calls of this test are in the record too, so the newest one is found at count - 1.
  ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, ZolvaneHost_RegistrarCallCount(rt) - 1, &call), NS_OK);
  EXPECT_EQ(call.mLoaderStr, nullptr) << "recorded as received";
  EXPECT_EQ(cm->CreateInstance(kUnknownCID, nullptr, nsISupports::kIID, &instance),
            NS_ERROR_FACTORY_NOT_LOADED);
  // The registration gave no loader string, yet the message shows one, so the runtime derives it
  // from the file's path. The record still keeps the null it received.
  EXPECT_NE(LastError().find("abs:/nowhere/libnothing.so"), std::string::npos) << LastError();
  EXPECT_EQ(CountOf(file), 2u) << "the registration holds the file";
  file->Release();
}

// The class a contract ID resolves to, or the unknown CID when it resolves to none.
nsCID ResolvedClass(nsIComponentRegistrar* aRegistrar, const char* aContractID) {
  // A failed lookup sets the pointer to null, so the early return has nothing to free. On success
  // the value must be copied out before NS_Free, because the ID lives in the block being freed.
  nsCID* cid = nullptr;
  if (NS_FAILED(aRegistrar->ContractIDToCID(aContractID, &cid))) {
    return kUnknownCID;
  }
  const nsCID found = *cid;
  NS_Free(cid);
  return found;
}

// Whichever way a contract is registered again, the newest registration wins.
TEST_F(HostRuntimeTest, ContractRegisteredAgainNamesTheNewClass) {
  constexpr char kContract[] = "@test.example/rebound;1";
  CountingFactory first;
  CountingFactory second;
  nsIFile* file = nullptr;
  ASSERT_EQ(ZolvaneHost_NewFile("/nowhere/libsecond.so", &file), NS_OK);
  // One way for the second class to take over the contract. The call is kept as a function because
  // it may run only after the first class holds the contract in that round.
  struct Path {
    const char* name;
    std::function<nsresult()> registerSecond;
  };
  const Path paths[] = {
      {"factory", [&] { return reg->RegisterFactory(kSecondCID, "b", kContract, &second); }},
      {"location",
       [&] {
         return reg->RegisterFactoryLocation(kSecondCID, "b", kContract, file, nullptr, nullptr);
       }},
      {"contract only",
       [&] {
         // Takes two steps: the class is registered without a contract, then a call with a null
         // factory binds the contract to the class that now exists. The same call for an
         // unregistered class would fail.
         const nsresult rv = reg->RegisterFactory(kSecondCID, "b", nullptr, &second);
         return NS_FAILED(rv) ? rv : reg->RegisterFactory(kSecondCID, "b", kContract, nullptr);
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    ASSERT_EQ(reg->RegisterFactory(kFixtureCID, "a", kContract, &first), NS_OK);
    ASSERT_EQ(path.registerSecond(), NS_OK) << LastError();
    EXPECT_TRUE(ResolvedClass(reg, kContract).Equals(kSecondCID));
    // The first class is still registered, and no longer behind the contract.
    char* contract = nullptr;
    // The lookup by class must agree with the lookup by contract. If only one direction were
    // updated, the old class would still claim the contract here.
    EXPECT_EQ(reg->CIDToContractID(kFixtureCID, &contract), NS_ERROR_FACTORY_NOT_REGISTERED);
    NS_Free(contract);
    // Dropping the new class leaves the contract unbound, not pointing back.
    if (reg->UnregisterFactory(kSecondCID, &second) != NS_OK) {
      // In the location round the second class was registered with a file and not a factory
      // object, so the first call refuses and the removal has to name the file.
      ASSERT_EQ(reg->UnregisterFactoryLocation(kSecondCID, file), NS_OK);
    }
    PRBool registered = PR_TRUE;
    EXPECT_EQ(reg->IsContractIDRegistered(kContract, &registered), NS_OK);
    EXPECT_EQ(registered, PR_FALSE);
    // Clears the first class as well, since the next round registers it again with a factory and
    // would otherwise get NS_ERROR_FACTORY_EXISTS.
    ASSERT_EQ(reg->UnregisterFactory(kFixtureCID, &first), NS_OK);
  }
  file->Release();
  // After three rounds both counts are back at 1, so no replaced or removed registration still
  // holds a factory.
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 1u);
}

// A library whose registration fails part-way first replaces a class (kFixtureCID) and
// the binding of a contract; the registry afterwards must be as before the load.
TEST_F(HostRuntimeTest, FailedLoadRestoresWhatItReplaced) {
  constexpr char kSecondContract[] = "@test.example/fixture-second;1";
  // Differs from kUnknownCID in its last byte, 7 and not 9. ResolvedClass returns kUnknownCID for
  // an unbound contract, so with that ID a lost binding would look like a restored one.
  constexpr nsCID kDirectCID = {0x12345678, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 7}};
  ZolvaneHost_ShutdownRuntime(rt);  // each case makes its own
  struct Before {
    const char* name;
    std::function<void(CountingFactory&)> setUp;
    nsCID contractClass;  // what kFixtureContract names before (and after) the load
  };
  // The two cases cover different losses. In the first, the failing library replaces the class
  // itself, which came from another library. In the second, the class is new and only the contract
  // moves, from kDirectCID to kFixtureCID, so the rollback must remove one and give back the
  // other.
  const Before befores[] = {
      {"an earlier library",
       [&](CountingFactory&) {
         ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK) << LastError();
       },
       kFixtureCID},
      {"a factory of another class",
       [&](CountingFactory& aFactory) {
         ASSERT_EQ(reg->RegisterFactory(kDirectCID, "direct", kFixtureContract, &aFactory), NS_OK);
       },
       kDirectCID},
  };
  for (const Before& before : befores) {
    SCOPED_TRACE(before.name);
    // Made anew in each round and declared before the runtime is created, because the runtime
    // holds a reference to it until the shutdown at the end of the round.
    CountingFactory factory;
    ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
    reg = ZolvaneHost_ComponentRegistrar(rt);
    cm = ZolvaneHost_ComponentManager(rt);
    before.setUp(factory);
    PRBool fixtureRegistered = PR_FALSE;
    ASSERT_EQ(reg->IsCIDRegistered(kFixtureCID, &fixtureRegistered), NS_OK);
    // In the first round this is kSecondCID, bound by the earlier library. In the second it is
    // kUnknownCID, since nothing has bound the contract, and it must be unbound again afterwards.
    const nsCID secondClass = ResolvedClass(reg, kSecondContract);

    ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_REGISTRATION_FAILS),
              NS_ERROR_FACTORY_EXISTS);

    EXPECT_TRUE(ResolvedClass(reg, kFixtureContract).Equals(before.contractClass));
    EXPECT_TRUE(ResolvedClass(reg, kSecondContract).Equals(secondClass));
    // Starts as the opposite of the expected value, so a call that writes nothing cannot pass.
    PRBool registered = !fixtureRegistered;
    EXPECT_EQ(reg->IsCIDRegistered(kFixtureCID, &registered), NS_OK);
    EXPECT_EQ(registered, fixtureRegistered);
    // And it still works: instances come from what was registered before.
    void* object = nullptr;
    // The first round gets an object from the earlier library. The second gets the factory itself
    // as its instance, so the Release below brings that count down again.
    ASSERT_EQ(cm->CreateInstanceByContractID(kFixtureContract, nullptr, nsISupports::kIID, &object),
              NS_OK)
        << LastError();
    static_cast<nsISupports*>(object)->Release();
    ZolvaneHost_ShutdownRuntime(rt);
    rt = nullptr;
    EXPECT_EQ(factory.refs, 1u) << "released by shutdown";
  }
  // The well-behaved library stays mapped after its runtime has ended, so the answer is 0 live
  // objects and not -1. The library whose load failed was unmapped, which gives -1.
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 0);
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_REGISTRATION_FAILS), -1) << "library still mapped";
  ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);  // for TearDown
}

// The record of a long run keeps the newest calls only, and a test can empty it.
TEST_F(HostRuntimeTest, RegistrarRecordIsBounded) {
  // Six calls more than the record can hold, so that exactly the calls numbered 0 to 5 must drop
  // out.
  constexpr PRUint32 kCalls = ZOLVANE_HOST_RECORDED_CALLS_MAX + 6;
  for (PRUint32 i = 0; i < kCalls; ++i) {
    nsCID cid = kUnknownCID;
    // Puts the call's number into the class ID, which lets the checks below tell which calls were
    // kept.
    cid.m0 = i;
    // A null factory for an unregistered class fails each time. The calls are recorded all the
    // same, so the registry stays empty while the record fills up.
    EXPECT_EQ(reg->RegisterFactory(cid, nullptr, nullptr, nullptr),
              NS_ERROR_FACTORY_NOT_REGISTERED);
  }
  ASSERT_EQ(ZolvaneHost_RegistrarCallCount(rt), ZOLVANE_HOST_RECORDED_CALLS_MAX);
  ZolvaneHostRegistrarCall call{};
  ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, 0, &call), NS_OK);
  EXPECT_EQ(call.mCID.m0, 6u) << "the oldest calls went first";
  ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, ZOLVANE_HOST_RECORDED_CALLS_MAX - 1, &call), NS_OK);
  EXPECT_EQ(call.mCID.m0, kCalls - 1);
  EXPECT_EQ(call.mResult, NS_ERROR_FACTORY_NOT_REGISTERED);

  ZolvaneHost_ClearRegistrarCalls(rt);
  EXPECT_EQ(ZolvaneHost_RegistrarCallCount(rt), 0u);
  EXPECT_EQ(ZolvaneHost_GetRegistrarCall(rt, 0, &call), NS_ERROR_INVALID_ARG);
  // Recording goes on after the record was emptied, and this failed call becomes index 0.
  EXPECT_EQ(reg->UnregisterFactory(kFixtureCID, nullptr), NS_ERROR_FACTORY_NOT_REGISTERED);
  ASSERT_EQ(ZolvaneHost_RegistrarCallCount(rt), 1u);
  ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, 0, &call), NS_OK);
  EXPECT_EQ(call.mMethod, ZOLVANE_HOST_UNREGISTER_FACTORY);
}

TEST_F(HostRuntimeTest, ShutdownReleasesEverythingAndRefusesLaterUse) {
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, FIXTURE_GOOD), NS_OK) << LastError();
  void* object = nullptr;
  ASSERT_EQ(cm->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, &object), NS_OK);
  nsIModule* module = nullptr;
  ASSERT_EQ(ZolvaneHost_GetModule(rt, FIXTURE_GOOD, &module), NS_OK);
  void* held = nullptr;
  // Takes a reference of the test's own, so that the object outlives the runtime. The borrowed cm
  // and reg would not keep it alive.
  ASSERT_EQ(cm->QueryInterface(nsIComponentRegistrar::kIID, &held), NS_OK);
  auto* registrar = static_cast<nsIComponentRegistrar*>(held);

  ZolvaneHost_ShutdownRuntime(rt);
  rt = nullptr;
  // Zero means the test held the last reference, so the runtime had already dropped its own.
  EXPECT_EQ(module->Release(), 0u) << "the runtime let go of the module";
  // Every operation of the manager and the registrar now refuses, whatever it is asked.
  void* out = nullptr;
  // Interface queries still work after shutdown, as they depend only on the object. From here the
  // test holds two references, in registrar and in manager.
  ASSERT_EQ(registrar->QueryInterface(nsIComponentManager::kIID, &out), NS_OK);
  auto* manager = static_cast<nsIComponentManager*>(out);
  PRBool flag = PR_TRUE;
  char* text = nullptr;
  nsCID* cid = nullptr;
  nsISimpleEnumerator* enumerator = nullptr;
  nsIFile* file = nullptr;
  // Making a file takes no runtime, so it works after shutdown and gives the calls below a valid
  // argument. Their refusal cannot then be blamed on a bad file.
  ASSERT_EQ(ZolvaneHost_NewFile(FIXTURE_GOOD, &file), NS_OK);
  struct Case {
    const char* name;
    nsresult result;
  };
  // Every call runs while this array is being filled. The loop only compares the stored results,
  // and the pointer checks after it see what the calls left behind.
  const Case cases[] = {
      {"GetClassObject", manager->GetClassObject(kFixtureCID, nsIFactory::kIID, &out)},
      {"GetClassObjectByContractID",
       manager->GetClassObjectByContractID(kFixtureContract, nsIFactory::kIID, &out)},
      {"CreateInstance", manager->CreateInstance(kFixtureCID, nullptr, nsISupports::kIID, &out)},
      {"CreateInstanceByContractID",
       manager->CreateInstanceByContractID(kFixtureContract, nullptr, nsISupports::kIID, &out)},
      {"AutoRegister", registrar->AutoRegister(file)},
      {"AutoUnregister", registrar->AutoUnregister(file)},
      {"RegisterFactory", registrar->RegisterFactory(kUnknownCID, "x", "@x;1", nullptr)},
      {"UnregisterFactory", registrar->UnregisterFactory(kFixtureCID, nullptr)},
      {"RegisterFactoryLocation",
       registrar->RegisterFactoryLocation(kFixtureCID, nullptr, nullptr, file, nullptr, nullptr)},
      {"UnregisterFactoryLocation", registrar->UnregisterFactoryLocation(kFixtureCID, file)},
      {"IsCIDRegistered", registrar->IsCIDRegistered(kFixtureCID, &flag)},
      {"IsContractIDRegistered", registrar->IsContractIDRegistered(kFixtureContract, &flag)},
      {"EnumerateCIDs", registrar->EnumerateCIDs(&enumerator)},
      {"EnumerateContractIDs", registrar->EnumerateContractIDs(&enumerator)},
      {"CIDToContractID", registrar->CIDToContractID(kFixtureCID, &text)},
      {"ContractIDToCID", registrar->ContractIDToCID(kFixtureContract, &cid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, NS_ERROR_NOT_INITIALIZED);
  }
  // Before the calls this still held the manager's address, so null shows that the refusals
  // cleared it. The reference is not lost, because manager kept a copy of the pointer.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(cid, nullptr);
  file->Release();
  manager->Release();
  // Objects made before shutdown still work: the library is never unloaded.
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 1);
  static_cast<nsISupports*>(object)->Release();
  EXPECT_EQ(FixtureLiveObjects(FIXTURE_GOOD), 0);
  // The manager's reference was released above, so this one is the last and the object goes away.
  // TearDown then finds rt null and compares the allocation count.
  EXPECT_EQ(registrar->Release(), 0u);
}

}  // namespace
