// Contracts in CommandLine.h.
#include "CommandLine.h"

#include "DefaultComponent.h"
#include "Messages.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>

namespace zolvane_cli {

namespace {

// clang-format off
const std::vector<CommandInfo> kCommands = {
  {"fingerprint", "Print the fingerprint of each text: 40 hex digits.",
   "TEXT", "Texts to fingerprint", CommandKind::kTexts, true, true, false},
  {"encrypt", "Seal each text under the key; print it as hex.",
   "TEXT", "Texts to seal", CommandKind::kTexts, true, true, true},
  {"decrypt", "Open each sealed text under the key. A text that does not open gives an empty "
              "line and is named on standard error with the reason.",
   "SEALED", "Sealed texts to open", CommandKind::kTexts, true, true, true},
  {"rekey", "Open each sealed text under the old key and seal it under the new one. A text "
            "that does not open is written through unchanged and named on standard error.",
   "SEALED", "Sealed texts to re-seal", CommandKind::kTexts, false, false, true},
  {"keygen", "Write a new key to FILE: 16 characters of A-Za-z0-9_- (96 bits) from the "
             "system's random source, then an LF; the file is made owner-only (0600), and an "
             "existing file is never overwritten. Use it with --key-file FILE.",
   "FILE", "The file to create; a lone \"-\" writes the key to standard output instead "
           "(refused when that is a terminal).", CommandKind::kKeygen, false, false, false},
  // Its help and options are Stamp.cpp's.
  {"stamp", "", "FILES", "", CommandKind::kStamp, false, false, false},
};

const std::vector<StatusRow> kBatchStatuses = {
  {0, "every input done"},
  {1, "some inputs failed (each named on standard error), the output could not be written (a "
      "full disk; a closed pipe ends the program by SIGPIPE, quietly, as it ends other filters), "
      "the input failed after output was written, or the batch stopped (out of memory, threads "
      "that cannot start)"},
  {2, "usage error, or a key file or input that cannot be read"},
  {3, "the component could not be loaded or created; for --version, no key suffix id"},
};

const std::vector<StatusRow> kKeygenStatuses = {
  {0, "the key was written"},
  {2, "usage error, a FILE that exists, or a key that cannot be made or written (a file begun "
      "is removed again)"},
};
// clang-format on

constexpr const char* kKeygenFileNote =
    "A FILE that begins with \"-\" goes after \"--\" (zolvane keygen -- -k); a lone \"-\" "
    "before it is standard output.";

const char* const kComponentHelp =
    "Load this build of the component library (a file, or a folder holding "
    "libZolvaneTools.so) instead of the one this program was built or installed with. "
    "Before or after the command.";

// The most jobs the default gives. Past it a batch is no faster: the jobs take turns reading
// the input and writing in order, and on a 15-core machine `zolvane encrypt` of 1,000,000
// lines of 32 bytes took 0.61 of its 4-job time at 8 jobs and 0.70 at 15 (medians of 9
// interleaved runs, measured when one reader and one writer thread fed the jobs; bench/cli's
// rows run the same batch). Each job also keeps its own chunks and component objects.
constexpr unsigned kMostDefaultJobs = 8;
constexpr unsigned kMostJobs = 1024;

// -j's value: a whole number of threads, said in those words when it is not one. No
// description of its own, which the parser would print after the option's N.
CLI::Validator JobCount() {
  return CLI::Validator(
      [](std::string& aValue) -> std::string {
        const bool digits = !aValue.empty() && aValue.size() <= 4 &&
                            aValue.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long count = digits ? std::stoul(aValue) : 0;
        if (count >= 1 && count <= kMostJobs) {
          return std::string();
        }
        return "-j takes the number of threads, a whole number from 1 to " +
               std::to_string(kMostJobs) + ", not \"" + aValue + "\"";
      },
      "");
}

std::string Footer(const CommandInfo& aInfo) {
  if (aInfo.mKind == CommandKind::kKeygen) {
    return std::string(kKeygenFileNote) + "\n\n" + StatusText(kKeygenStatuses);
  }
  return std::string(kDashTexts) + "\n\n" + StatusText(kBatchStatuses);
}

CLI::App* AddCommand(CLI::App& aApp, Settings& aSettings, const CommandInfo& aInfo) {
  if (aInfo.mKind == CommandKind::kStamp) {
    return AddStampCommand(aApp, &aSettings.mStamp);
  }
  CLI::App* command = aApp.add_subcommand(aInfo.mName, aInfo.mAbout);
  command->footer(Footer(aInfo));
  if (aInfo.mKind == CommandKind::kKeygen) {
    // One FILE, counted once the texts after "--" are in (Main.cpp).
    command->add_option(aInfo.mItemName, aSettings.mTexts, aInfo.mItems)->type_name("");
    return command;
  }
  command
      ->add_option(aInfo.mItemName, aSettings.mTexts,
                   std::string(aInfo.mItems) +
                       ". None, or a lone \"-\", reads them one per line from standard "
                       "input (or --input); an LF or CRLF ending is not part of a line. "
                       "Put \"--\" before texts that begin with \"-\": every argument after "
                       "it is a text.")
      ->type_name("");
  if (aInfo.mPlainTexts) {
    command->add_flag("--hex-text", aSettings.mForm.mHex,
                      "Plain texts are hex (either case in, lowercase out), so that any byte, "
                      "NUL and line breaks included, passes.");
  }
  if (aInfo.mWhole) {
    command->add_flag("--whole", aSettings.mForm.mWhole,
                      "All of standard input (or --input) is one text, for files. A hex text "
                      "loses one final LF or CRLF, a sealed text every CR, LF, blank and tab "
                      "around it; decrypt writes the opened bytes as they are, and nothing "
                      "when the text does not open.");
  }
  command->add_option("--input", aSettings.mInput, "Read from FILE instead of standard input.")
      ->type_name("FILE");
  command
      ->add_option("-j,--jobs", aSettings.mJobs,
                   "Spread the work over N threads; the output keeps the input's order. "
                   "Default: the cores this process may use, at most " +
                       std::to_string(kMostDefaultJobs) + ".")
      ->type_name("N")
      ->check(JobCount());
  command->add_option("--component", aSettings.mComponent, kComponentHelp)->type_name("PATH");
  return command;
}

// True for an argument the parser takes as a number, not an option: "-5", "-0.5".
bool IsNegativeNumber(std::string_view aArgument) {
  return aArgument.size() >= 2 && aArgument[0] == '-' &&
         std::isdigit(static_cast<unsigned char>(aArgument[1]));
}

bool TakesValue(const CLI::Option* aOption) {
  return aOption != nullptr && aOption->get_items_expected_min() > 0;
}

// The option aName of aScope, or of the program when the command does not have it.
const CLI::Option* FindOption(const CLI::App& aApp, const CLI::App* aScope,
                              const std::string& aName) {
  const CLI::Option* option = aScope->get_option_no_throw(aName);
  return option ? option : aApp.get_option_no_throw(aName);
}

// What the parser would misread, found before it runs: a cluster that begins with an
// option the command has ("-hello" as -h, the help; "-jx" as -j x), which a script handing
// a text that begins with "-" would meet, and a command that does not exist. Throws the
// usage error. Returns the place of the "--" that ends the options (not an option's value),
// or argc: the parser is given only what comes before it.
int CheckArguments(int argc, char** argv, const CLI::App& aApp) {
  const CLI::App* scope = &aApp;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      return i;
    }
    if (argument.rfind("--", 0) == 0) {
      if (argument.find('=') == std::string::npos &&
          TakesValue(FindOption(aApp, scope, argument))) {
        ++i;  // its value, whatever it looks like
      }
      continue;
    }
    if (argument.size() >= 2 && argument[0] == '-' && !IsNegativeNumber(argument)) {
      const CLI::Option* option = FindOption(aApp, scope, argument.substr(0, 2));
      if (argument.size() == 2) {
        i += TakesValue(option) ? 1 : 0;
        continue;
      }
      const bool jobCount = option && option->check_sname("j") &&
                            argument.find_first_not_of("0123456789", 2) == std::string::npos;
      if (option && !jobCount) {
        throw UsageError(
            argument + ": not an option" + (command.empty() ? std::string() : " of " + command) +
            " (" + argument.substr(0, 2) + " is, alone" +
            (TakesValue(option) ? " or with its number joined" : "") + "). " + kDashTexts);
      }
      continue;  // an unknown option: the parser names it
    }
    if (command.empty()) {
      command = argument;
      scope = FindCommand(aApp, command);
      if (!scope) {
        throw UsageError(argument + ": no such command; the commands are " +
                         CommandNames(", ", " and "));
      }
    }
  }
  return argc;
}

// The command of aApp that was parsed, if any.
const CommandInfo* ParsedCommand(const CLI::App& aApp) {
  for (const CommandInfo& info : kCommands) {
    const CLI::App* command = FindCommand(aApp, info.mName);
    if (command && command->parsed()) {
      return &info;
    }
  }
  return nullptr;
}

// The parser's message where it would mislead, else its own. An argument it did not expect
// is, for a command that takes texts, most likely a text that begins with "-".
std::string ParseMessage(const CLI::App& aApp, const CLI::Error& aError) {
  const std::string what = aError.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&aError)) {
    const CommandInfo* command = ParsedCommand(aApp);
    if (command && command->mKind == CommandKind::kTexts) {
      return what + ". " + kDashTexts;
    }
    return what;
  }
  if (dynamic_cast<const CLI::ValidationError*>(&aError)) {
    const std::size_t text = what.find("-j takes");
    if (text != std::string::npos) {
      return what.substr(text);
    }
  }
  return what;
}

}  // namespace

const char* const kDashTexts =
    "A text that begins with \"-\" goes after \"--\", which ends the options: every argument "
    "after it is a text, \"--\" and \"-\" included (zolvane fingerprint -- -text); texts from "
    "elsewhere (a file, another program) are safest on standard input, one per line.";

const std::vector<CommandInfo>& CommandTable() { return kCommands; }

const CLI::App* FindCommand(const CLI::App& aApp, const std::string& aName) {
  for (const CLI::App* each : aApp.get_subcommands({})) {
    if (each->get_name() == aName) {
      return each;
    }
  }
  return nullptr;
}
const std::vector<StatusRow>& BatchStatuses() { return kBatchStatuses; }
const std::vector<StatusRow>& KeygenStatuses() { return kKeygenStatuses; }

std::string StatusText(const std::vector<StatusRow>& aRows) {
  std::string text = "Exit status:";
  for (std::size_t i = 0; i < aRows.size(); ++i) {
    text += (i == 0 ? " " : "; ") + std::to_string(aRows[i].mStatus) + " " + aRows[i].mMeaning;
  }
  return text + ".";
}

std::string CommandNames(const char* aSeparator, const char* aLast) {
  std::string names;
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    names += i == 0 ? "" : i + 1 == kCommands.size() ? aLast : aSeparator;
    names += kCommands[i].mName;
  }
  return names;
}

const std::string& UsageLine() {
  static const std::string line = "usage: zolvane [--component PATH] {" + CommandNames("|", "|") +
                                  "} [OPTIONS] [--] [TEXT...]; see zolvane --help and zolvane "
                                  "COMMAND --help";
  return line;
}

// The cores this process may use, at most kMostDefaultJobs. On two cores that is 2 jobs,
// which there took 0.91 of the 4-job time (the same measurement under taskset -c 0,1).
unsigned DefaultJobs() {
  cpu_set_t set;
  unsigned cores = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    cores = static_cast<unsigned>(CPU_COUNT(&set));
  } else {
    cores = std::thread::hardware_concurrency();
  }
  return std::clamp(cores, 1u, kMostDefaultJobs);
}

std::string ComponentLibrary(const Settings& aSettings) {
  std::string path = aSettings.mComponent;
  if (path.empty()) {
    std::string why;
    if (!DefaultComponentFolder(&path, &why)) {
      throw ComponentError("cannot find the component this program was built with (" + why +
                           "); name it with --component");
    }
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    path += "/" + std::string(kComponentFileName);
  }
  return path;
}

CommandLine::CommandLine()
    : mApp(
          "zolvane: fingerprint, seal, open and re-seal texts with the ZolvaneTools "
          "component.",
          "zolvane") {
  // Not the parser's own version flag: the key suffix id needs the library loaded, and its
  // absence its own exit status.
  mApp.require_subcommand(0, 1);
  mApp.footer(std::string(kDashTexts) + "\n\n" + StatusText(kBatchStatuses) +
              "\n\nkeygen: " + StatusText(kKeygenStatuses));
  mApp.failure_message([this](const CLI::App*, const CLI::Error& aError) {
    return "zolvane: " + ParseMessage(mApp, aError) + "\n" + UsageLine() + "\n";
  });

  mSettings.mJobs = DefaultJobs();
  mApp.add_flag("--version", mSettings.mVersion,
                "Print the version, and the key suffix id of the component library it loads "
                "(with --component, that one): builds with the same id open each other's "
                "texts. Exit status 3 when no library can be loaded.");
  mApp.add_flag("--manual", mSettings.mManual,
                "Print this program's manual page (roff) on standard output: zolvane --manual "
                "| man -l -");
  mApp.add_option("--component", mSettings.mComponent, kComponentHelp)->type_name("PATH");
  for (const CommandInfo& info : kCommands) {
    AddCommand(mApp, mSettings, info);
  }
  const std::string noneIsEmpty = "None means the empty key.";
  AddKeyOption(mApp.get_subcommand("encrypt"), &mEncryptKey, "--key", "--key-file", "--key-env",
               "The key", noneIsEmpty);
  AddKeyOption(mApp.get_subcommand("decrypt"), &mDecryptKey, "--key", "--key-file", "--key-env",
               "The key", noneIsEmpty);
  // Both keys are required, so that a forgotten one cannot re-seal every text under the
  // empty key.
  AddKeyOption(mApp.get_subcommand("rekey"), &mSettings.mFrom, "--from", "--from-file",
               "--from-env", "The old key", "Required: the empty key is given as --from ''.");
  AddKeyOption(mApp.get_subcommand("rekey"), &mSettings.mTo, "--to", "--to-file", "--to-env",
               "The new key", "Required: the empty key is given as --to ''.");
  // Where new texts are sealed, a key with a NUL would leave the key suffix out of them; where
  // texts are opened it is taken, and the same option only silences the warning, so that one
  // set of key options serves encrypt and decrypt alike.
  const char* const sealing =
      " that holds a NUL all the same (with a warning): the cipher takes only the bytes before "
      "the NUL, and not the key suffix. Without it such a key is a usage error.";
  mApp.get_subcommand("encrypt")->add_flag("--allow-nul-key", mSettings.mAllowNulKey,
                                           std::string("Seal under a key") + sealing);
  mApp.get_subcommand("rekey")->add_flag(
      "--allow-nul-key", mSettings.mAllowNulKey,
      std::string("Seal under a new key") + sealing +
          " An old key that holds one is taken either way, with no warning under this option.");
  mApp.get_subcommand("decrypt")->add_flag(
      "--allow-nul-key", mSettings.mAllowNulKey,
      "Take a key that holds a NUL without the warning. Such a key is taken either way, so "
      "that texts sealed under it open; the option is accepted, as encrypt takes it, so that "
      "both take the same key options.");
}

const CommandInfo* CommandLine::Parse(int argc, char** argv, bool* aHelped, int* aStatus) {
  *aHelped = false;
  const int dash = CheckArguments(argc, argv, mApp);
  try {
    mApp.parse(dash, argv);
  } catch (const CLI::ParseError& e) {
    *aHelped = true;
    *aStatus = mApp.exit(e) == 0 ? kAllDone : kUsage;
    // Help that did not reach its reader is no success.
    errno = 0;
    if (!std::cout.flush()) {
      const int error = errno;
      *aStatus = Fail(kSomeFailed, std::string("cannot write the output: ") +
                                       (error ? std::strerror(error) : "write error"));
    }
    return nullptr;
  }
  mSettings.mBeforeDash = mSettings.mTexts.size();
  for (int i = dash + 1; i < argc; ++i) {
    mSettings.mTexts.emplace_back(argv[i]);
  }
  const CommandInfo* command = ParsedCommand(mApp);
  if (mSettings.mVersion || mSettings.mManual) {
    return nullptr;
  }
  if (!command) {
    throw UsageError("a command is needed: " + CommandNames(", ", " or "));
  }
  if (command->mKind == CommandKind::kStamp) {
    // Files after "--" are files like the others.
    mSettings.mStamp.mFiles.insert(mSettings.mStamp.mFiles.end(), mSettings.mTexts.begin(),
                                   mSettings.mTexts.end());
    mSettings.mTexts.clear();
  }
  if (std::strcmp(command->mName, "decrypt") == 0) {
    mSettings.mKey = mDecryptKey;
  } else if (std::strcmp(command->mName, "encrypt") == 0) {
    mSettings.mKey = mEncryptKey;
  }
  return command;
}

}  // namespace zolvane_cli
