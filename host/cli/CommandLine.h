// The zolvane program's command line: its commands, their options and the checks of what the
// parser would misread. --help and the manual page (Manual.h) are both made from these
// definitions, so that neither can say what the other does not.
//
// A command is one row of the table in CommandLine.cpp: its name, its help, and the kind of
// work it does, which gives it its options; Main.cpp runs it by that kind.
#ifndef ZOLVANE_HOST_CLI_COMMANDLINE_H
#define ZOLVANE_HOST_CLI_COMMANDLINE_H

#include "Commands.h"
#include "KeyOptions.h"
#include "Stamp.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zolvane_cli {

// What a command works on.
enum class CommandKind {
  kTexts,   // a batch of texts: takes them, --input, -j and --component
  kKeygen,  // writes one new key
  kStamp,   // writes a key suffix into libraries and bundles (Stamp.h)
};

struct CommandInfo {
  const char* mName;
  const char* mAbout;
  const char* mItemName;  // its positional arguments, in --help
  const char* mItems;
  CommandKind mKind;
  bool mPlainTexts;  // takes --hex-text
  bool mWhole;       // takes --whole
  bool mKeys;        // takes key options and --allow-nul-key
};

// The commands, in the order --help lists them.
const std::vector<CommandInfo>& CommandTable();

// The command aName defined on aApp, or nullptr.
const CLI::App* FindCommand(const CLI::App& aApp, const std::string& aName);

// One row of an exit status list: the status and what it means.
struct StatusRow {
  int mStatus;
  const char* mMeaning;
};
// The statuses of the batch commands (and of --version), and of keygen.
const std::vector<StatusRow>& BatchStatuses();
const std::vector<StatusRow>& KeygenStatuses();
// "Exit status: 0 ...; 1 ...", as --help gives it.
std::string StatusText(const std::vector<StatusRow>& aRows);

// How a text that begins with "-" is given, as --help says it.
extern const char* const kDashTexts;

// "usage: zolvane [--component PATH] {fingerprint|...} [OPTIONS] [--] [TEXT...]; see ...".
const std::string& UsageLine();
// "fingerprint, encrypt, decrypt, rekey or keygen" (aSeparator ", ", aLast " or ").
std::string CommandNames(const char* aSeparator, const char* aLast);

// The default of -j: the cores this process may use, at most 8.
unsigned DefaultJobs();

// What the command line gives a run.
struct Settings {
  // The command's positional arguments (a batch's texts, keygen's file), those after "--"
  // included; the first mBeforeDash of them came before it, where a lone "-" means
  // standard input (or output).
  std::vector<std::string> mTexts;
  std::size_t mBeforeDash = 0;
  std::string mComponent;
  std::string mInput;
  unsigned mJobs = 1;
  TextForm mForm;
  KeyOption mKey;  // the parsed command's --key options (encrypt, decrypt)
  KeyOption mFrom;
  KeyOption mTo;
  bool mAllowNulKey = false;
  bool mVersion = false;
  bool mManual = false;
  StampSettings mStamp;  // the stamp command's own options and files

  // True when the texts are the one "-" given before "--", or none: read standard input.
  bool TextsFromInput() const {
    return mTexts.empty() || (mTexts.size() == 1 && mBeforeDash == 1 && mTexts[0] == "-");
  }
};

// The library to load: --component (a file, or a folder holding the library), or the one in
// the program's own component folder. Throws a Stop (status 3) when that cannot be found.
std::string ComponentLibrary(const Settings& aSettings);

// The program's parser, with every command and option defined on it. Not copied or moved:
// the parser holds references into its Settings.
class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses argv. Returns the command given (nullptr for --version and --manual, which
  // Settings() tells) with Settings() filled; or throws a Stop (Messages.h) for a usage
  // error. --help is written here, and *aHelped is then set with the exit status in
  // *aStatus (0, or 1 when standard output cannot take it).
  const CommandInfo* Parse(int argc, char** argv, bool* aHelped, int* aStatus);

  Settings& Values() { return mSettings; }
  const CLI::App& App() const { return mApp; }

 private:
  CLI::App mApp;
  Settings mSettings;
  KeyOption mEncryptKey;
  KeyOption mDecryptKey;
};

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_COMMANDLINE_H
