// libZolvaneTools.so as a file and as a raw dlopen'd library: what it exports and
// imports, what its read-only data holds, the module NSGetModule hands out, and the
// objects behind it called by vtable slot, as a host's bridge calls them.
#include "IZolvaneTools.h"
#include "ZolvaneHostRuntime.h"
#include "nsIGenericFactory.h"
#include "nsIModule.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"
#include "support/FrozenFunctions.h"
#include "support/TestAllocator.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

nsrefcnt CountOf(nsISupports* aObject) {
  aObject->AddRef();
  return aObject->Release();
}

// NSGetModule of the library, loaded as a host loads it; the library stays loaded.
nsGetModuleProc EntryPoint() {
  void* handle = dlopen(ZOLVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ADD_FAILURE() << dlerror();
    return nullptr;
  }
  return reinterpret_cast<nsGetModuleProc>(dlsym(handle, "NSGetModule"));
}

// The output of nm over the library's dynamic symbols with the given filter option.
std::string DynamicSymbols(const char* aFilter) {
  const std::string command =
      std::string(ZOLVANE_NM) + " -D " + aFilter + " '" + ZOLVANE_LIBRARY + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return std::string();
  }
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    output += buffer;
  }
  EXPECT_EQ(pclose(pipe), 0) << output;
  return output;
}

TEST(ComponentLibraryFileTest, ExportsExactlyNSGetModule) {
  const std::string output = DynamicSymbols("--defined-only");
  // Each line: address, type letter, name.
  std::set<std::string> exported;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) {
      exported.insert(name);
      if (name == "NSGetModule") {
        EXPECT_EQ(type, "T") << "NSGetModule is a function in the text section";
      }
    }
  }
  EXPECT_EQ(exported, std::set<std::string>{"NSGetModule"}) << output;
}

// What the library needs from the process: the host library's frozen C functions (never
// internal names, the host runtime or its test hooks, nor inline access to the host's
// string classes), NSPR's two atomics, and the C and C++ runtimes.
TEST(ComponentLibraryFileTest, ImportsOnlyFrozenFunctionsAtomicsAndTheRuntime) {
  const std::string output = DynamicSymbols("--undefined-only");
  // Each line: type letter, name (with @version where the symbol is versioned).
  std::vector<std::pair<std::string, std::string>> imports;  // name, version
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string type, symbol;
    if (fields >> type >> symbol) {
      const std::size_t at = symbol.find('@');
      imports.emplace_back(symbol.substr(0, at),
                           at == std::string::npos ? std::string() : symbol.substr(at));
    }
  }
  ASSERT_FALSE(imports.empty()) << output;

  // The frozen functions a component may call, as the host library exports them.
  const std::set<std::string>& kFrozen = ztest::FrozenFunctions();
  static const std::set<std::string> kAtomics = {"PR_AtomicIncrement", "PR_AtomicDecrement"};
  // A mangled name with one of the platform's or our classes in it.
  const std::regex platformClass("[0-9]+(ns|Zolvane|CZolvane|IZolvane)[A-Za-z_]");
  // Sanitizer runtimes interpose libc and the C++ runtime, so their imports lose their
  // version tags; elsewhere every runtime import carries one.
  bool sanitized = false;
  for (const auto& import : imports) {
    sanitized = sanitized || import.first == "__asan_init";
  }

  std::set<std::string> used;
  for (const auto& [name, version] : imports) {
    SCOPED_TRACE(name + version);
    if (name.rfind("NS_", 0) == 0) {
      EXPECT_EQ(kFrozen.count(name), 1u) << "not a frozen function of the host library";
      EXPECT_TRUE(version.empty());
      used.insert(name);
    } else if (name.rfind("PR_", 0) == 0) {
      EXPECT_EQ(kAtomics.count(name), 1u) << "the only NSPR functions are the atomics";
      used.insert(name);
    } else {
      EXPECT_EQ(name.find("Zolvane"), std::string::npos) << "nothing of the host runtime";
      EXPECT_FALSE(name.rfind("_Z", 0) == 0 && std::regex_search(name, platformClass))
          << "a platform class's own code, compiled elsewhere";
      const bool runtimeVersion =
          version.rfind("@GLIBC_", 0) == 0 || version.rfind("@GLIBCXX_", 0) == 0 ||
          version.rfind("@CXXABI_", 0) == 0 || version.rfind("@GCC_", 0) == 0;
      const bool linkerWeak =
          name == "__gmon_start__" || name == "__cxa_finalize" || name.rfind("_ITM_", 0) == 0;
      EXPECT_TRUE(runtimeVersion || linkerWeak || sanitized)
          << "an import from outside the C and C++ runtimes";
    }
  }
  // What the operations and the glue call, so the scan above saw the real list.
  const std::set<std::string> expected = {"NS_Alloc", "NS_CStringGetData", "NS_CStringSetData",
                                          "PR_AtomicIncrement", "PR_AtomicDecrement"};
  EXPECT_EQ(used, expected) << output;
}

// The ELF file types of this build's own width: the library is built for the same target as
// the test that reads it.
template <std::size_t PointerSize>
struct ElfTypes;
template <>
struct ElfTypes<8> {
  using Header = Elf64_Ehdr;
  using Section = Elf64_Shdr;
  static constexpr unsigned char kClass = ELFCLASS64;
};
template <>
struct ElfTypes<4> {
  using Header = Elf32_Ehdr;
  using Section = Elf32_Shdr;
  static constexpr unsigned char kClass = ELFCLASS32;
};
using Elf = ElfTypes<sizeof(void*)>;

TEST(ComponentLibraryFileTest, ModuleNameWithItsQuotesIsInReadOnlyData) {
  std::ifstream in(ZOLVANE_LIBRARY, std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  ASSERT_GE(image.size(), sizeof(Elf::Header));
  Elf::Header header;
  std::memcpy(&header, image.data(), sizeof header);
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  ASSERT_EQ(header.e_ident[EI_CLASS], Elf::kClass);
  ASSERT_LE(header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf::Section), image.size());

  auto section = [&](std::size_t aIndex) {
    Elf::Section s;
    std::memcpy(&s, image.data() + header.e_shoff + aIndex * sizeof(Elf::Section), sizeof s);
    return s;
  };
  const Elf::Section names = section(header.e_shstrndx);
  // The 15 characters and their terminator: a quote, ZolvaneModule, a quote.
  static const char kName[] = "\"ZolvaneModule\"";
  static_assert(sizeof kName == 16, "15 characters and a NUL");
  bool found = false;
  for (std::size_t i = 0; i < header.e_shnum && !found; ++i) {
    const Elf::Section s = section(i);
    const char* name = image.data() + names.sh_offset + s.sh_name;
    if (std::strcmp(name, ".rodata") != 0 || s.sh_type != SHT_PROGBITS) {
      continue;
    }
    ASSERT_LE(s.sh_offset + s.sh_size, image.size());
    const char* begin = image.data() + s.sh_offset;
    const char* end = begin + s.sh_size;
    for (const char* p = begin; p + sizeof kName <= end; ++p) {
      // Other read-only data may sit right before it, so only the text and its NUL are
      // compared.
      if (std::memcmp(p, kName, sizeof kName) == 0) {
        found = true;
        break;
      }
    }
  }
  EXPECT_TRUE(found) << "no NUL-terminated \"\\\"ZolvaneModule\\\"\" in .rodata";
}

TEST(RawModuleTest, NSGetModuleHandsOutACountedModule) {
  nsGetModuleProc getModule = EntryPoint();
  ASSERT_NE(getModule, nullptr);
  nsIModule* module = nullptr;
  // The library ignores its first two arguments.
  ASSERT_EQ(getModule(nullptr, nullptr, &module), NS_OK);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(CountOf(module), 1u);
  EXPECT_EQ(module->AddRef(), 2u);
  EXPECT_EQ(module->Release(), 1u);

  void* asModule = nullptr;
  void* asSupports = nullptr;
  ASSERT_EQ(module->QueryInterface(nsIModule::kIID, &asModule), NS_OK);
  ASSERT_EQ(module->QueryInterface(nsISupports::kIID, &asSupports), NS_OK);
  EXPECT_EQ(asModule, module);
  EXPECT_EQ(asSupports, module);
  EXPECT_EQ(CountOf(module), 3u);
  module->Release();
  module->Release();
  for (const nsIID* iid : {&nsIFactory::kIID, &nsIClassInfo::kIID, &IZolvaneTools::kIID}) {
    void* other = &other;
    EXPECT_EQ(module->QueryInterface(*iid, &other), NS_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }

  PRBool canUnload = PR_TRUE;
  EXPECT_EQ(module->CanUnload(nullptr, &canUnload), NS_OK);
  EXPECT_EQ(canUnload, PR_FALSE);
  EXPECT_EQ(module->CanUnload(nullptr, nullptr), NS_ERROR_INVALID_POINTER);

  nsIModule* second = nullptr;
  ASSERT_EQ(getModule(nullptr, nullptr, &second), NS_OK);
  EXPECT_NE(second, module) << "each call builds its own module";
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(module->Release(), 0u);
}

// The module's class objects, asked with a host's component manager as a host asks.
TEST(RawModuleTest, ClassObjectsOfTheModule) {
  nsGetModuleProc getModule = EntryPoint();
  ASSERT_NE(getModule, nullptr);
  ZolvaneHostRuntime* rt = nullptr;
  ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
  nsIComponentManager* cm = ZolvaneHost_ComponentManager(rt);
  nsIModule* module = nullptr;
  ASSERT_EQ(getModule(cm, nullptr, &module), NS_OK);

  // The class ID with its last byte changed.
  const nsCID other = {
      0x9a8ac988, 0x0d07, 0x4fb9, {0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9f}};
  void* result = &result;
  EXPECT_EQ(module->GetClassObject(cm, other, nsIFactory::kIID, &result),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(module->GetClassObject(cm, IZolvaneTools::kIID, nsIFactory::kIID, nullptr),
            NS_ERROR_INVALID_POINTER);

  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(module->GetClassObject(cm, IZolvaneTools::kIID, nsIFactory::kIID, &a), NS_OK);
  ASSERT_EQ(module->GetClassObject(cm, IZolvaneTools::kIID, nsIFactory::kIID, &b), NS_OK);
  EXPECT_NE(a, b) << "a new factory for every request";
  EXPECT_EQ(CountOf(static_cast<nsIFactory*>(a)), 1u);
  EXPECT_EQ(static_cast<nsIFactory*>(a)->Release(), 0u);
  EXPECT_EQ(static_cast<nsIFactory*>(b)->Release(), 0u);

  EXPECT_EQ(module->Release(), 0u);
  ZolvaneHost_ShutdownRuntime(rt);
}

TEST(RawModuleTest, NSGetModuleOutOfMemoryLeavesTheOutPointer) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  nsGetModuleProc getModule = EntryPoint();
  ASSERT_NE(getModule, nullptr);
  auto* const sentinel = reinterpret_cast<nsIModule*>(&getModule);
  nsIModule* module = sentinel;
  ztest::FailAllocation(1, {ztest::AllocationForm::kNothrow});
  EXPECT_EQ(getModule(nullptr, nullptr, &module), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_TRUE(ztest::DisarmAllocationFailure());
  EXPECT_EQ(module, sentinel) << "left as it was";

  // A factory that cannot be made fails its class-object request the same way.
  ZolvaneHostRuntime* rt = nullptr;
  ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
  nsIComponentManager* cm = ZolvaneHost_ComponentManager(rt);
  module = nullptr;
  ASSERT_EQ(getModule(cm, nullptr, &module), NS_OK);
  void* factory = &factory;
  ASSERT_EQ(module->GetClassObject(cm, IZolvaneTools::kIID, nsIFactory::kIID, &factory), NS_OK)
      << "initialised, so that the next request only makes a factory";
  static_cast<nsIFactory*>(factory)->Release();
  ztest::FailAllocation(1, {ztest::AllocationForm::kNothrow});
  EXPECT_EQ(module->GetClassObject(cm, IZolvaneTools::kIID, nsIFactory::kIID, &factory),
            NS_ERROR_OUT_OF_MEMORY);
  EXPECT_TRUE(ztest::DisarmAllocationFailure());
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(module->Release(), 0u);
  ZolvaneHost_ShutdownRuntime(rt);
}

// Calls slot aSlot of aObject's vtable with the argument types of that slot's method.
template <class Result, class... Args>
Result CallSlot(void* aObject, int aSlot, Args... aArgs) {
  using Method = Result (*)(void*, Args...);
  void* const* vtable = *static_cast<void* const* const*>(aObject);
  return reinterpret_cast<Method>(vtable[aSlot])(aObject, aArgs...);
}

// The whole chain a host walks, each call made by slot number on the objects the library
// hands out: module, factory, class info at its own subobject, tools object.
TEST(RawModuleTest, EveryObjectAnswersByItsSlots) {
  nsGetModuleProc getModule = EntryPoint();
  ASSERT_NE(getModule, nullptr);
  ZolvaneHostRuntime* rt = nullptr;
  ASSERT_EQ(ZolvaneHost_CreateRuntime(&rt), NS_OK);
  nsIComponentManager* cm = ZolvaneHost_ComponentManager(rt);
  nsIModule* module = nullptr;
  ASSERT_EQ(getModule(cm, nullptr, &module), NS_OK);

  // nsIModule: 6 CanUnload, 3 GetClassObject.
  PRBool canUnload = PR_TRUE;
  EXPECT_EQ((CallSlot<nsresult, nsIComponentManager*, PRBool*>(module, 6, cm, &canUnload)), NS_OK);
  EXPECT_EQ(canUnload, PR_FALSE);
  void* factory = nullptr;
  ASSERT_EQ((CallSlot<nsresult, nsIComponentManager*, const nsCID*, const nsIID*, void**>(
                module, 3, cm, &IZolvaneTools::kIID, &nsIFactory::kIID, &factory)),
            NS_OK);
  ASSERT_NE(factory, nullptr);

  // nsIFactory: 4 LockFactory, 0 QueryInterface for the class info, 3 CreateInstance.
  EXPECT_EQ((CallSlot<nsresult, PRBool>(factory, 4, PR_TRUE)), NS_OK);
  void* info = nullptr;
  ASSERT_EQ((CallSlot<nsresult, const nsIID*, void**>(factory, 0, &nsIClassInfo::kIID, &info)),
            NS_OK);
  EXPECT_EQ(static_cast<char*>(info) - static_cast<char*>(factory),
            static_cast<std::ptrdiff_t>(sizeof(void*)))
      << "the class info is the factory's second base";
  // nsIClassInfo: 10 GetClassIDNoAlloc, 9 GetFlags, 8 GetImplementationLanguage.
  nsCID cid{};
  EXPECT_EQ((CallSlot<nsresult, nsCID*>(info, 10, &cid)), NS_OK);
  EXPECT_TRUE(cid.Equals(IZolvaneTools::kIID));
  PRUint32 value = 99;
  EXPECT_EQ((CallSlot<nsresult, PRUint32*>(info, 9, &value)), NS_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ((CallSlot<nsresult, PRUint32*>(info, 8, &value)), NS_OK);
  EXPECT_EQ(value, nsIProgrammingLanguage::CPLUSPLUS);
  EXPECT_EQ((CallSlot<nsrefcnt>(info, 2)), 1u) << "one count for both bases";

  void* tools = nullptr;
  ASSERT_EQ((CallSlot<nsresult, nsISupports*, const nsIID*, void**>(factory, 3, nullptr,
                                                                    &IZolvaneTools::kIID, &tools)),
            NS_OK);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ((CallSlot<nsrefcnt>(factory, 2)), 0u);

  // IZolvaneTools: 1 AddRef, 2 Release, 4 SetKey, 5 Encrypt, 6 Decrypt, 3 Fingerprint.
  EXPECT_EQ((CallSlot<nsrefcnt>(tools, 1)), 2u);
  EXPECT_EQ((CallSlot<nsrefcnt>(tools, 2)), 1u);
  nsCStringContainer key;
  nsCStringContainer text;
  nsCStringContainer opened;
  NS_CStringContainerInit2(key, "slot key");
  NS_CStringContainerInit2(text, "by slot");
  NS_CStringContainerInit(opened);
  PRBool loaded = PR_FALSE;
  EXPECT_EQ((CallSlot<nsresult, const nsACString*, PRBool*>(tools, 4, &key, &loaded)), NS_OK);
  EXPECT_EQ(loaded, PR_TRUE);
  char* sealed = nullptr;
  ASSERT_EQ((CallSlot<nsresult, const nsACString*, char**>(tools, 5, &text, &sealed)), NS_OK);
  ASSERT_NE(sealed, nullptr);
  EXPECT_EQ((CallSlot<nsresult, const char*, nsACString*>(tools, 6, sealed, &opened)), NS_OK);
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(opened, &data);
  EXPECT_EQ(std::string(data, length), "by slot");
  char* digits = nullptr;
  ASSERT_EQ((CallSlot<nsresult, const nsACString*, char**>(tools, 3, &text, &digits)), NS_OK);
  ASSERT_NE(digits, nullptr);
  EXPECT_EQ(std::strlen(digits), 40u);
  NS_Free(digits);
  NS_Free(sealed);
  NS_CStringContainerFinish(key);
  NS_CStringContainerFinish(text);
  NS_CStringContainerFinish(opened);
  EXPECT_EQ((CallSlot<nsrefcnt>(tools, 2)), 0u);

  EXPECT_EQ((CallSlot<nsrefcnt>(module, 2)), 0u);
  ZolvaneHost_ShutdownRuntime(rt);
}

}  // namespace
