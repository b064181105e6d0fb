// What the zolvane program does without a batch of texts: keygen, --version and --manual.
#ifndef ZOLVANE_HOST_CLI_UNBATCHED_H
#define ZOLVANE_HOST_CLI_UNBATCHED_H

#include "CommandLine.h"

namespace zolvane_cli {

// keygen: a new key into the one FILE of aSettings.mTexts, or to standard output for a lone
// "-" given before "--" (refused on a terminal). Returns the exit status (KeygenStatuses).
int RunKeygen(const Settings& aSettings);

// --version: the program's version, and the key suffix id of the library it loads (with
// --component, that one), which tells whether two builds open each other's texts. Status 3
// without an id.
int RunVersion(const Settings& aSettings);

// --manual: the manual page of aLine's program on standard output.
int RunManual(const CommandLine& aLine);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_UNBATCHED_H
