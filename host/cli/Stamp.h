// zolvane stamp: a deployment's key suffix written into component libraries and bundles that
// were built without one (or with another), as files, never loading them (host/stamp has the
// stamping code and the formats); and --show, which tells what each library carries.
//
//   zolvane stamp --key-suffix-file FILE [--restamp] IN OUT
//   zolvane stamp --show FILE...
//
// The only command of zolvane that uses the sealing layer (for the slot and the key suffix id)
// rather than the component. Exit status 0, 1 when OUT or the output cannot be written, 2 for a
// usage error or a file refused, with the reason.
#ifndef ZOLVANE_HOST_CLI_STAMP_H
#define ZOLVANE_HOST_CLI_STAMP_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zolvane_cli {

struct StampSettings {
  std::string mSuffixFile;
  std::vector<std::string> mFiles;
  bool mRestamp = false;
  bool mShow = false;
};

// Adds the stamp command to aApp, its options read into *aSettings.
CLI::App* AddStampCommand(CLI::App& aApp, StampSettings* aSettings);

// Runs it once parsed; returns the exit status, messages written to standard error.
int RunStamp(const StampSettings& aSettings);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_STAMP_H
