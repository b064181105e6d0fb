// libZolvaneTools.so loaded through the host runtime, as a host program loads it:
// registration, the generic factory and its class info, instance creation with object
// counts, the four operations through the interface pointer the host gets, and the
// runtime's failures.
#include "FingerprintOracle.h"
#include "IZolvaneTools.h"
#include "SealingOracle.h"
#include "ZolvaneHostRuntime.h"
#include "ZolvaneHostTesting.h"
#include "ZolvaneTestKeySuffix.h"
#include "nsIClassInfo.h"
#include "nsIGenericFactory.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"
#include "support/HostString.h"
#include "support/TestAllocator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned char kClassIDBytes[16] = {0x88, 0xc9, 0x8a, 0x9a, 0x07, 0x0d, 0xb9, 0x4f,
                                             0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9e};

std::string RealPath(const char* aPath) {
  char resolved[PATH_MAX];
  return realpath(aPath, resolved) ? resolved : aPath;
}

nsrefcnt CountOf(nsISupports* aObject) {
  aObject->AddRef();
  return aObject->Release();
}

// An owning container over a copy of any bytes, NULs included.
using Text = ztest::HostString;

class RuntimeComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mLiveBlocks = ZolvaneHost_LiveAllocations();
    ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
    cm = ZolvaneHost_ComponentManager(rt);
    ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, ZOLVANE_LIBRARY), NS_OK)
        << ZolvaneHost_LastError(rt);
  }
  void TearDown() override {
    ZolvaneHost_FailAllocAfter(0);
    ZolvaneHost_ShutdownRuntime(rt);
    EXPECT_EQ(ZolvaneHost_LiveAllocations(), mLiveBlocks) << "an NS_Alloc block leaked";
  }

  // The factory the runtime caches for the class (a new reference).
  nsIFactory* Factory() {
    void* factory = nullptr;
    EXPECT_EQ(cm->GetClassObject(IZolvaneTools::kIID, nsIFactory::kIID, &factory), NS_OK)
        << ZolvaneHost_LastError(rt);
    return static_cast<nsIFactory*>(factory);
  }
  IZolvaneTools* Create() {
    void* tools = nullptr;
    EXPECT_EQ(cm->CreateInstanceByContractID(ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID,
                                             &tools),
              NS_OK)
        << ZolvaneHost_LastError(rt);
    return static_cast<IZolvaneTools*>(tools);
  }

  ZolvaneHostRuntime* rt = nullptr;
  nsIComponentManager* cm = nullptr;
  long mLiveBlocks = 0;
};

TEST_F(RuntimeComponentTest, RegistrationAndUnregistrationReachTheRegistrar) {
  nsIFile* file = nullptr;
  ASSERT_EQ(ZolvaneHost_GetLibraryFile(rt, ZOLVANE_LIBRARY, &file), NS_OK);
  ASSERT_EQ(ZolvaneHost_RegistrarCallCount(rt), 1u) << "one component, one registration";
  ZolvaneHostRegistrarCall call{};
  ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, 0, &call), NS_OK);
  EXPECT_EQ(call.mMethod, ZOLVANE_HOST_REGISTER_FACTORY_LOCATION);
  EXPECT_EQ(std::memcmp(&call.mCID, kClassIDBytes, 16), 0) << "class ID as stored bytes";
  EXPECT_TRUE(call.mCID.Equals(IZolvaneTools::kIID)) << "the class ID is the interface ID";
  EXPECT_STREQ(call.mClassName, "ZolvaneTools class");
  EXPECT_STREQ(call.mContractID, ZOLVANETOOLS_CONTRACTID);
  EXPECT_EQ(call.mFile, file);
  EXPECT_EQ(std::string(call.mLoaderStr), "abs:" + RealPath(ZOLVANE_LIBRARY));
  EXPECT_STREQ(call.mType, "application/x-mozilla-native");

  EXPECT_EQ(ZolvaneHost_UnregisterComponentLibrary(rt, ZOLVANE_LIBRARY), NS_OK);
  ASSERT_EQ(ZolvaneHost_RegistrarCallCount(rt), 2u);
  ASSERT_EQ(ZolvaneHost_GetRegistrarCall(rt, 1, &call), NS_OK);
  EXPECT_EQ(call.mMethod, ZOLVANE_HOST_UNREGISTER_FACTORY_LOCATION);
  EXPECT_TRUE(call.mCID.Equals(IZolvaneTools::kIID));
  EXPECT_EQ(call.mFile, file);
  EXPECT_EQ(call.mResult, NS_OK);
  PRBool registered = PR_TRUE;
  EXPECT_EQ(ZolvaneHost_ComponentRegistrar(rt)->IsContractIDRegistered(ZOLVANETOOLS_CONTRACTID,
                                                                       &registered),
            NS_OK);
  EXPECT_EQ(registered, PR_FALSE);
  file->Release();
}

TEST_F(RuntimeComponentTest, FactoryAnswersItsFourInterfaces) {
  const PRUint32 registrarCalls = ZolvaneHost_RegistrarCallCount(rt);
  nsIFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  // The first class object initialised the module: with a constructor in the row and
  // no flags, nothing is made in advance or registered as a factory object.
  EXPECT_EQ(ZolvaneHost_RegistrarCallCount(rt), registrarCalls);
  const nsrefcnt base = CountOf(factory);
  struct Case {
    const nsIID* iid;
    const char* name;
    bool atObjectAddress;
  };
  const Case cases[] = {{&nsIGenericFactory::kIID, "nsIGenericFactory", true},
                        {&nsIFactory::kIID, "nsIFactory", true},
                        {&nsISupports::kIID, "nsISupports", true},
                        {&nsIClassInfo::kIID, "nsIClassInfo", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* result = nullptr;
    ASSERT_EQ(factory->QueryInterface(*c.iid, &result), NS_OK);
    EXPECT_EQ(result == static_cast<void*>(factory), c.atObjectAddress);
    EXPECT_EQ(CountOf(factory), base + 1);
    static_cast<nsISupports*>(result)->Release();
  }
  void* none = &none;
  EXPECT_EQ(factory->QueryInterface(IZolvaneTools::kIID, &none), NS_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(factory->LockFactory(PR_TRUE), NS_OK);
  factory->Release();
}

TEST_F(RuntimeComponentTest, ClassInfoDescribesTheComponent) {
  nsIFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  void* raw = nullptr;
  ASSERT_EQ(factory->QueryInterface(nsIClassInfo::kIID, &raw), NS_OK);
  auto* info = static_cast<nsIClassInfo*>(raw);

  char* text = nullptr;
  ASSERT_EQ(info->GetContractID(&text), NS_OK);
  EXPECT_STREQ(text, ZOLVANETOOLS_CONTRACTID);
  NS_Free(text);
  ASSERT_EQ(info->GetClassDescription(&text), NS_OK);
  EXPECT_STREQ(text, "ZolvaneTools class");
  NS_Free(text);
  nsCID* cid = nullptr;
  ASSERT_EQ(info->GetClassID(&cid), NS_OK);
  EXPECT_EQ(std::memcmp(cid, kClassIDBytes, 16), 0);
  NS_Free(cid);
  nsCID inPlace{};
  EXPECT_EQ(info->GetClassIDNoAlloc(&inPlace), NS_OK);
  EXPECT_TRUE(inPlace.Equals(IZolvaneTools::kIID));
  PRUint32 value = 99;
  EXPECT_EQ(info->GetImplementationLanguage(&value), NS_OK);
  EXPECT_EQ(value, nsIProgrammingLanguage::CPLUSPLUS);
  EXPECT_EQ(info->GetFlags(&value), NS_OK);
  EXPECT_EQ(value, 0u);
  nsIID** array = reinterpret_cast<nsIID**>(&value);
  value = 7;
  EXPECT_EQ(info->GetInterfaces(&value, &array), NS_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(array, nullptr);
  nsISupports* helper = factory;
  EXPECT_EQ(info->GetHelperForLanguage(nsIProgrammingLanguage::JAVASCRIPT, &helper), NS_OK);
  EXPECT_EQ(helper, nullptr);
  info->Release();
  factory->Release();
}

TEST_F(RuntimeComponentTest, CreationCountsAndQueries) {
  nsIFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  const bool counting = ztest::ReplacedAllocatorActive();
  if (!counting) {
    std::printf("note: operator new is not ours here; object counts are not checked\n");
  }

  // Aggregation is refused before anything is made.
  void* result = &result;
  ztest::AllocationCounts before = ztest::CurrentAllocationCounts();
  nsresult rv = factory->CreateInstance(cm, IZolvaneTools::kIID, &result);
  ztest::AllocationCounts after = ztest::CurrentAllocationCounts();
  EXPECT_EQ(rv, NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(result, nullptr);
  if (counting) {
    EXPECT_EQ(after.allocations, before.allocations);
  }

  // An interface the object lacks: it is made, and destroyed exactly once.
  result = &result;
  before = ztest::CurrentAllocationCounts();
  rv = factory->CreateInstance(nullptr, nsIClassInfo::kIID, &result);
  after = ztest::CurrentAllocationCounts();
  EXPECT_EQ(rv, NS_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  if (counting) {
    EXPECT_GE(after.allocations - before.allocations, 1) << "the object was made";
    EXPECT_EQ(after.frees - before.frees, after.allocations - before.allocations)
        << "and all freed";
  }

  // Both offered interfaces: a count of 1, one identity.
  for (const nsIID* iid : {&IZolvaneTools::kIID, &nsISupports::kIID}) {
    before = ztest::CurrentAllocationCounts();
    result = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, *iid, &result), NS_OK);
    auto* object = static_cast<nsISupports*>(result);
    EXPECT_EQ(CountOf(object), 1u);
    void* asTools = nullptr;
    void* asSupports = nullptr;
    ASSERT_EQ(object->QueryInterface(IZolvaneTools::kIID, &asTools), NS_OK);
    ASSERT_EQ(object->QueryInterface(nsISupports::kIID, &asSupports), NS_OK);
    EXPECT_EQ(asTools, result);
    EXPECT_EQ(asSupports, result);
    EXPECT_EQ(CountOf(object), 3u);
    void* none = &none;
    EXPECT_EQ(object->QueryInterface(nsIFactory::kIID, &none), NS_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    after = ztest::CurrentAllocationCounts();
    if (counting) {
      EXPECT_GE(after.allocations - before.allocations, 1);
      EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees)
          << "nothing left";
    }
  }
  factory->Release();
}

std::string Oracle(const std::string& aText) {
  return oracle::Fingerprint(ZOLVANE_TEST_FINGERPRINT_SALT, ZOLVANE_TEST_FINGERPRINT_MASK, aText);
}

TEST_F(RuntimeComponentTest, FingerprintMatchesAnIndependentDigest) {
  IZolvaneTools* tools = Create();
  ASSERT_NE(tools, nullptr);
  const std::string cases[] = {"", "hello", std::string("a\0", 2),
                               std::string("\x80\xff\x00\x7f", 4), std::string(1000, 'z')};
  for (const std::string& text : cases) {
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 16)) + " of " +
                 std::to_string(text.size()));
    Text input(text);
    char* digits = nullptr;
    ASSERT_EQ(tools->Fingerprint(input.Get(), &digits), NS_OK);
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(std::strlen(digits), 40u);
    EXPECT_EQ(digits, Oracle(text));
    NS_Free(digits);
  }
  EXPECT_EQ(tools->Release(), 0u);
}

TEST_F(RuntimeComponentTest, FingerprintRefusalsAndAllocationFailure) {
  IZolvaneTools* tools = Create();
  ASSERT_NE(tools, nullptr);
  Text input("hello");
  char sentinel[] = "keep";
  char* result = sentinel;
  EXPECT_EQ(tools->Fingerprint(input.Get(), &result), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(result, sentinel);

  // The result block is the one NS_Alloc of the call; when it fails the call still
  // succeeds, with no text.
  result = nullptr;
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(tools->Fingerprint(input.Get(), &result), NS_OK);
  ZolvaneHost_FailAllocAfter(0);
  EXPECT_EQ(result, nullptr);

  // Same text, same digits, on every object.
  IZolvaneTools* other = Create();
  char* first = nullptr;
  char* second = nullptr;
  ASSERT_EQ(tools->Fingerprint(input.Get(), &first), NS_OK);
  ASSERT_EQ(other->Fingerprint(input.Get(), &second), NS_OK);
  EXPECT_STREQ(first, second);
  for (const char* p = first; *p; ++p) {
    EXPECT_TRUE((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')) << first;
  }
  NS_Free(first);
  NS_Free(second);
  other->Release();
  tools->Release();
}

// SetKey, Encrypt and Decrypt through the interface, on two objects whose keys must not
// meet.
TEST_F(RuntimeComponentTest, TwoObjectsKeepIndependentKeys) {
  IZolvaneTools* a = Create();
  IZolvaneTools* b = Create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  Text keyA("first key");
  Text keyB("second key");
  PRBool loaded = PR_FALSE;
  ASSERT_EQ(a->SetKey(keyA.Get(), &loaded), NS_OK);
  EXPECT_EQ(loaded, PR_TRUE);
  ASSERT_EQ(b->SetKey(keyB.Get(), &loaded), NS_OK);

  Text plain("a text to seal");
  char* sealedByA = nullptr;
  char* sealedByB = nullptr;
  ASSERT_EQ(a->Encrypt(plain.Get(), &sealedByA), NS_OK);
  ASSERT_EQ(b->Encrypt(plain.Get(), &sealedByB), NS_OK);
  ASSERT_NE(sealedByA, nullptr);
  ASSERT_NE(sealedByB, nullptr);
  EXPECT_STRNE(sealedByA, sealedByB);
  EXPECT_EQ(std::strlen(sealedByA) % 16, 0u) << "whole 8-byte blocks in hex";

  Text opened;
  ASSERT_EQ(a->Decrypt(sealedByA, opened.Get()), NS_OK);
  EXPECT_EQ(opened.Bytes(), "a text to seal");
  ASSERT_EQ(b->Decrypt(sealedByA, opened.Get()), NS_OK);
  EXPECT_EQ(opened.Bytes(), "") << "another object's key does not open it";
  ASSERT_EQ(b->Decrypt("not hex at all", opened.Get()), NS_OK);
  EXPECT_EQ(opened.Bytes(), "");

  NS_Free(sealedByA);
  NS_Free(sealedByB);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(b->Release(), 0u);
}

// The built library seals under the key suffix of its build: what it hands out is the
// OpenSSL model's seal under the key text joined with that suffix, and what the model seals
// opens in it, as a plain text and as a sealed key.
TEST_F(RuntimeComponentTest, SealsUnderTheBuildsKeySuffix) {
  const std::string suffix(kTestKeySuffix);
  IZolvaneTools* tools = Create();
  ASSERT_NE(tools, nullptr);
  Text plain("a text to seal");
  // No key (the suffix alone), all 45 suffix characters, 44 of them; then a sealed key,
  // opened under the key loaded before it.
  const std::string keys[] = {"", "k", "a twelve-byte", "crypt:"};
  std::string held;
  for (const std::string& given : keys) {
    const bool sealedKey = given == "crypt:";
    const std::string key = sealedKey ? "inner key" : given;
    SCOPED_TRACE("key of " + std::to_string(key.size()) + " bytes");
    const std::string keyBytes =
        sealedKey ? given + oracle::Seal(oracle::CipherKey(held, suffix), key) : key;
    Text keyText(keyBytes);
    PRBool loaded = 7;
    ASSERT_EQ(tools->SetKey(keyText.Get(), &loaded), NS_OK);
    EXPECT_EQ(loaded, key.empty() ? PR_FALSE : PR_TRUE);
    held = key;

    char* sealed = nullptr;
    ASSERT_EQ(tools->Encrypt(plain.Get(), &sealed), NS_OK);
    ASSERT_NE(sealed, nullptr);
    EXPECT_EQ(sealed, oracle::Seal(oracle::CipherKey(key, suffix), "a text to seal"));
    NS_Free(sealed);

    const std::string byModel = oracle::Seal(oracle::CipherKey(key, suffix), "sealed by the model");
    Text opened;
    ASSERT_EQ(tools->Decrypt(byModel.c_str(), opened.Get()), NS_OK);
    EXPECT_EQ(opened.Bytes(), "sealed by the model");
  }
  EXPECT_EQ(tools->Release(), 0u);
}

TEST(RuntimeFailureTest, LoadAndCreateFailuresAreClear) {
  ZolvaneHostRuntime* rt = nullptr;
  ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
  struct Case {
    const char* name;
    std::string path;
    nsresult result;
    std::string messageStart;
  };
  const std::string missing = RealPath(ZOLVANE_LIBRARY) + ".missing";
  const Case cases[] = {
      {"missing file", missing, NS_ERROR_FILE_NOT_FOUND, "no such file: " + missing},
      {"not a library", TEXT_FILE, NS_ERROR_FACTORY_NOT_LOADED,
       std::string("not a loadable library: ") + TEXT_FILE + ": "},
      {"library without NSGetModule", NO_ENTRY_POINT_LIBRARY, NS_ERROR_FAILURE,
       std::string("no NSGetModule in ") + NO_ENTRY_POINT_LIBRARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, c.path.c_str()), c.result);
    const std::string message = ZolvaneHost_LastError(rt);
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
  }

  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, ZOLVANE_LIBRARY), NS_OK);
  void* result = &result;
  EXPECT_EQ(ZolvaneHost_ComponentManager(rt)->CreateInstanceByContractID(
                "@zolvane.org/nothing;1", nullptr, IZolvaneTools::kIID, &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(result, nullptr);
  EXPECT_STREQ(ZolvaneHost_LastError(rt), "unknown contract ID: @zolvane.org/nothing;1");
  ZolvaneHost_ShutdownRuntime(rt);
}

}  // namespace

namespace {

// The library as linked, before the build stamped its key suffix in: its NSGetModule makes no
// module, so the runtime registers nothing of it, keeps nothing of it loaded, and has handed
// out no block of its own.
TEST(RuntimeFailureTest, AnUnstampedLibraryIsRefusedAndNothingOfItStays) {
  const long liveBefore = ZolvaneHost_LiveAllocations();
  ZolvaneHostRuntime* rt = nullptr;
  ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
  EXPECT_EQ(ZolvaneHost_LoadComponentLibrary(rt, UNSTAMPED_LIBRARY), NS_ERROR_NOT_INITIALIZED);
  const std::string message = ZolvaneHost_LastError(rt);
  EXPECT_EQ(message.rfind("NSGetModule of ", 0), 0u) << message;
  void* result = &result;
  EXPECT_EQ(ZolvaneHost_ComponentManager(rt)->CreateInstanceByContractID(
                ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID, &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(result, nullptr);
  nsIFile* file = nullptr;
  EXPECT_EQ(ZolvaneHost_GetLibraryFile(rt, UNSTAMPED_LIBRARY, &file), NS_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(dlopen(UNSTAMPED_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the runtime left the refused library loaded";

  // The stamped one still loads in the same runtime afterwards.
  ASSERT_EQ(ZolvaneHost_LoadComponentLibrary(rt, ZOLVANE_LIBRARY), NS_OK);
  result = nullptr;
  ASSERT_EQ(ZolvaneHost_ComponentManager(rt)->CreateInstanceByContractID(
                ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID, &result),
            NS_OK);
  static_cast<IZolvaneTools*>(result)->Release();
  ZolvaneHost_ShutdownRuntime(rt);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), liveBefore);
}

}  // namespace
