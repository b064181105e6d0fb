// The key options of the zolvane commands: a key given as itself, as a file's bytes, or as an
// environment variable's value (--key, --key-file, --key-env and rekey's --from*/--to*).
#ifndef ZOLVANE_HOST_CLI_KEYOPTIONS_H
#define ZOLVANE_HOST_CLI_KEYOPTIONS_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zolvane_cli {

// One key's three options, once AddKeyOption has added them to a command.
struct KeyOption {
  std::string mText;
  std::string mFile;
  std::string mEnv;
  CLI::Option* mTextOption = nullptr;
  CLI::Option* mFileOption = nullptr;
  CLI::Option* mEnvOption = nullptr;

  bool Given() const;

  // The key: the text, the file's bytes less one final LF or CRLF, or the variable's value;
  // the empty key when no option was given. A key file that its group or others can read is
  // taken, with a warning added to *aWarnings. Throws a Stop (Messages.h) for an unset
  // variable or a file that cannot be read.
  std::string Read(std::vector<std::string>* aWarnings) const;

  // The option that gave the key, for messages: "--key-file k", "--key-env NAME", "--key".
  std::string Name() const;
};

// Adds aText, aFile and aEnv ("--key", "--key-file", "--key-env") to aCommand, filling *aKey;
// at most one of them may be given. aWhat names the key in their help ("The key"),
// aWhenNone says what giving none means.
void AddKeyOption(CLI::App* aCommand, KeyOption* aKey, const std::string& aText,
                  const std::string& aFile, const std::string& aEnv, const std::string& aWhat,
                  const std::string& aWhenNone);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_KEYOPTIONS_H
