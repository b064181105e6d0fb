// Contracts in Unbatched.h.
#include "Unbatched.h"

#include "Batch.h"
#include "DefaultComponent.h"
#include "Keys.h"
#include "Manual.h"
#include "Messages.h"
#include "ToolsHost.h"

#include <unistd.h>

#include <memory>

namespace zolvane_cli {

namespace {

// Turns a failed write into the exit status kSomeFailed, with the message already reported, so
// callers can return the result as it is.
int WriteOut(const std::string& aText) {
  std::string error;
  if (!WriteAll(STDOUT_FILENO, aText, &error)) {
    return Fail(kSomeFailed, "cannot write the output: " + error);
  }
  return kAllDone;
}

}  // namespace

int RunKeygen(const Settings& aSettings) {
  if (aSettings.mTexts.size() != 1) {
    throw UsageError("keygen takes one FILE (or \"-\" for standard output), not " +
                     std::to_string(aSettings.mTexts.size()));
  }
  const std::string& path = aSettings.mTexts.front();
  std::string why;
  // The name "-" means standard output only when it came before "--". After "--" it falls through
  // to WriteNewKey as an ordinary file name.
  if (path == "-" && aSettings.mBeforeDash == 1) {
    if (::isatty(STDOUT_FILENO) == 1) {
      return Fail(kUsage,
                  "keygen -: standard output is a terminal, where the key would stay on "
                  "screen; redirect it (zolvane keygen - > FILE) or give a FILE");
    }
    if (!WriteNewKeyTo(STDOUT_FILENO, &why)) {
      return Fail(kUsage, "keygen -: " + why);
    }
    return kAllDone;
  }
  switch (WriteNewKey(path, &why)) {
    case KeygenOutcome::kWritten:
      return kAllDone;
    case KeygenOutcome::kExists:
      return Fail(kUsage, "keygen " + path +
                              ": exists; keygen never overwrites a file (or follows a link)");
    // Both outcomes share the last return, whose message takes its reason from why.
    case KeygenOutcome::kCannotCreate:
    case KeygenOutcome::kCannotWrite:
      break;
  }
  return Fail(kUsage, "keygen " + path + ": " + why);
}

int RunVersion(const Settings& aSettings) {
  std::string out = std::string("zolvane ") + kZolvaneVersion + "\n";
  std::string id;
  std::string why;
  // A Stop thrown while the library is being found must not lose the version line, so its text
  // becomes the reason shown after "unavailable".
  try {
    const std::string library = ComponentLibrary(aSettings);
    ToolsHost host;
    // Declared after host, so the component is destroyed before the host that created it.
    std::unique_ptr<Tools> fresh;
    if (host.Start(library, &why) && (fresh = host.Create(&why)) != nullptr) {
      // The result is not checked: from here on, an empty id is what marks failure.
      KeySuffixId(*fresh, &id, &why);
    } else if (host.Unstamped()) {
      // This text counts as an id, so the status below is kAllDone.
      id = "unstamped";
    }
  } catch (const Stop& e) {
    why = e.Text();
  }
  out += "key suffix id: " + (id.empty() ? "unavailable (" + why + ")" : id) + "\n";
  const int written = WriteOut(out);
  // A failed write takes precedence over a missing id in the exit status.
  if (written != kAllDone) {
    return written;
  }
  return id.empty() ? kNoComponent : kAllDone;
}

int RunManual(const CommandLine& aLine) { return WriteOut(ManualPage(aLine.App())); }

}  // namespace zolvane_cli
