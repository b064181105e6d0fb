// What the host library exports: the product exactly the platform's functions, the test
// build those and its hooks. Read from the built files' dynamic symbol tables (nm -D).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/FrozenFunctions.h"

namespace {

// Every function of nsXPCOM.h, nsXPCOMStrings.h and ZolvaneHostRuntime.h.
const std::set<std::string> kPlatform = [] {
  std::set<std::string> names = ztest::FrozenFunctions();
  names.insert({
      "ZolvaneHost_CreateRuntime",
      "ZolvaneHost_ShutdownRuntime",
      "ZolvaneHost_ComponentManager",
      "ZolvaneHost_ComponentRegistrar",
      "ZolvaneHost_LoadComponentLibrary",
      "ZolvaneHost_GetModule",
      "ZolvaneHost_GetLibraryFile",
      "ZolvaneHost_UnregisterComponentLibrary",
      "ZolvaneHost_NewFile",
      "ZolvaneHost_FilePath",
      "ZolvaneHost_LastError",
      "ZolvaneHost_ResultName",
  });
  return names;
}();

// Every function of ZolvaneHostTesting.h.
const std::set<std::string> kHooks = {
    "ZolvaneHost_FailAllocAfter",      "ZolvaneHost_LiveAllocations",
    "ZolvaneHost_RegistrarCallCount",  "ZolvaneHost_GetRegistrarCall",
    "ZolvaneHost_ClearRegistrarCalls", "ZolvaneHost_SetFreeObserver",
};

// The names the library defines in its dynamic symbol table (any kind, weak included).
std::set<std::string> DefinedExports(const char* aLibrary) {
  const std::string command =
      std::string(ZOLVANE_NM) + " -D --defined-only --format=posix '" + aLibrary + "' 2>&1";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return names;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string text(line);
    names.insert(text.substr(0, text.find(' ')));
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return names;
}

TEST(HostLibraryExportsTest, ProductExportsOnlyThePlatform) {
  EXPECT_EQ(DefinedExports(XPCOM_LIBRARY), kPlatform);
}

TEST(HostLibraryExportsTest, TestBuildAddsOnlyItsHooks) {
  std::set<std::string> expected = kPlatform;
  expected.insert(kHooks.begin(), kHooks.end());
  EXPECT_EQ(DefinedExports(XPCOM_TESTING_LIBRARY), expected);
}

// Both are libxpcom.so to the dynamic loader, so that a component binds to either.
TEST(HostLibraryExportsTest, BothBuildsAreLibxpcom) {
  for (const char* library : {XPCOM_LIBRARY, XPCOM_TESTING_LIBRARY}) {
    SCOPED_TRACE(library);
    const std::string command = std::string(ZOLVANE_READELF) + " -d '" + library + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      output += line;
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    EXPECT_NE(output.find("Library soname: [libxpcom.so]"), std::string::npos) << output;
  }
}

}  // namespace
