// The SHA-extension compression is taken wherever the kernel lists the CPU's SHA extensions.
// The engine tests skip on a CPU that lacks them, so a misread cpuid answer would leave them
// skipped everywhere and the fast path never run, with every test green.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "DigestTestSupport.h"

namespace {

// The CPU's flags as the kernel lists them in /proc/cpuinfo; empty when it cannot be read.
std::set<std::string> KernelCpuFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0 && line.find(':') != std::string::npos) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string word; words >> word;) {
        flags.insert(word);
      }
      return flags;
    }
  }
  return {};
}

TEST(Sha1Cpu, TakesTheExtensionsWhereTheKernelListsThem) {
#if defined(__x86_64__) || defined(__i386__)
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::strstr(preload, "vgpreload")) {
    GTEST_SKIP() << "valgrind's CPU hides the SHA extensions that the kernel lists";
  }
  const std::set<std::string> flags = KernelCpuFlags();
  if (flags.empty()) {
    GTEST_SKIP() << "no CPU flags in /proc/cpuinfo to compare with";
  }
  const bool listed = flags.count("sha_ni") && flags.count("ssse3") && flags.count("sse4_1");
  EXPECT_EQ(zdigest::Sha1UseHardware(true), listed)
      << "/proc/cpuinfo " << (listed ? "lists" : "does not list") << " sha_ni, ssse3 and sse4_1";
#else
  GTEST_SKIP() << "the SHA extensions are x86's";
#endif
}

}  // namespace
