// Contracts in DefaultComponent.h. Compiled with ZOLVANE_CLI_COMPONENT_FOLDER (relative
// to the program's folder), ZOLVANE_CLI_COMPONENT_FILE and ZOLVANE_VERSION.
#include "DefaultComponent.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#if !defined(ZOLVANE_CLI_COMPONENT_FOLDER) || !defined(ZOLVANE_CLI_COMPONENT_FILE) || \
    !defined(ZOLVANE_VERSION)
#error "the build defines where the component lies relative to the program, and the version"
#endif

namespace zolvane_cli {

const char* const kComponentFileName = ZOLVANE_CLI_COMPONENT_FILE;
const char* const kComponentFolder = ZOLVANE_CLI_COMPONENT_FOLDER;
const char* const kZolvaneVersion = ZOLVANE_VERSION;

bool DefaultComponentFolder(std::string* aFolder, std::string* aWhy) {
  std::vector<char> self(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n < 0) {
      *aWhy = std::string("cannot read /proc/self/exe: ") + std::strerror(errno);
      return false;
    }
    if (static_cast<std::size_t>(n) < self.size()) {
      std::string program(self.data(), static_cast<std::size_t>(n));
      *aFolder = program.substr(0, program.rfind('/') + 1) + ZOLVANE_CLI_COMPONENT_FOLDER;
      return true;
    }
    self.resize(2 * self.size());
  }
}

}  // namespace zolvane_cli
