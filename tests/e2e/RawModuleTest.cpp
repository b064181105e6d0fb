// libZolvaneTools.so as a file and as a raw dlopen'd library: what it exports, what its
// read-only data holds, and the module NSGetModule hands out.
#include "IZolvaneTools.h"
#include "ZolvaneHostRuntime.h"
#include "nsIGenericFactory.h"
#include "nsIModule.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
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

TEST(ComponentLibraryFileTest, ExportsExactlyNSGetModule) {
  const std::string command = std::string(ZOLVANE_NM) + " -D --defined-only '" +
                              ZOLVANE_LIBRARY + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    output += buffer;
  }
  ASSERT_EQ(pclose(pipe), 0) << output;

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

TEST(ComponentLibraryFileTest, ModuleNameWithItsQuotesIsInReadOnlyData) {
  std::ifstream in(ZOLVANE_LIBRARY, std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  ASSERT_LE(header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr), image.size());

  auto section = [&](std::size_t aIndex) {
    Elf64_Shdr s;
    std::memcpy(&s, image.data() + header.e_shoff + aIndex * sizeof(Elf64_Shdr), sizeof s);
    return s;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  // The 15 characters and their terminator: a quote, ZolvaneModule, a quote.
  static const char kName[] = "\"ZolvaneModule\"";
  static_assert(sizeof kName == 16, "15 characters and a NUL");
  bool found = false;
  for (std::size_t i = 0; i < header.e_shnum && !found; ++i) {
    const Elf64_Shdr s = section(i);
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
  const nsCID other = {0x9a8ac988, 0x0d07, 0x4fb9,
                       {0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9f}};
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

}  // namespace
