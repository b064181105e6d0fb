// Contracts in Messages.h.
#include "Messages.h"

#include "Batch.h"
#include "CommandLine.h"

#include <unistd.h>

namespace zolvane_cli {

// Carries no final newline, since Fail adds one after the text.
std::string Stop::Text() const { return mShowUsage ? mText + "\n" + UsageLine() : mText; }

Stop UsageError(std::string aText) { return Stop(kUsage, std::move(aText), true); }
Stop ReadError(std::string aText) { return Stop(kUsage, std::move(aText), false); }
Stop ComponentError(std::string aText) { return Stop(kNoComponent, std::move(aText), false); }

// A failed write is ignored: standard error is where it would be reported. The status comes back
// unchanged, so a caller can return the call itself.
int Fail(int aStatus, const std::string& aText) {
  const std::string line = "zolvane: " + aText + "\n";
  std::string ignored;
  WriteAll(STDERR_FILENO, line, &ignored);
  return aStatus;
}

// Returns nothing, as the run goes on.
void Warn(const std::string& aText) {
  const std::string line = "zolvane: warning: " + aText + "\n";
  std::string ignored;
  WriteAll(STDERR_FILENO, line, &ignored);
}

}  // namespace zolvane_cli
