// zolvane: fingerprint, seal, open and re-seal texts from the shell with the
// ZolvaneTools component, loaded as any host loads it (the host runtime: NSGetModule,
// registration, creation by contract ID) and called only through IZolvaneTools.
//
// Every command reads its texts from the arguments or, with none or "-", one per line
// from standard input (or --input FILE), and writes one result line per text, in input
// order, however many jobs share the work. See --help for the commands and the README
// for examples.
#include "Batch.h"
#include "Commands.h"
#include "DefaultComponent.h"
#include "Keys.h"
#include "Sources.h"
#include "Stamp.h"
#include "ToolsHost.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zolvane_cli {

namespace {

enum ExitStatus {
  kAllDone = 0,
  kSomeFailed = 1,
  kUsage = 2,
  kNoComponent = 3,
};

// The commands, in the order --help lists them. Each gets the options every command has
// (AddCommand); its own options are added after, by name.
struct CommandInfo {
  const char* mName;
  const char* mAbout;
  const char* mItemName;  // its positional texts, in --help
  const char* mItems;
  bool mPlainTexts;  // takes --hex-text
  bool mWhole;       // takes --whole
  bool mBatch;       // works on texts: takes them, --input, -j and --component
};
// clang-format off
constexpr CommandInfo kCommands[] = {
  {"fingerprint", "Print the fingerprint of each text: 40 hex digits.",
   "TEXT", "Texts to fingerprint", true, true, true},
  {"encrypt", "Seal each text under the key; print it as hex.",
   "TEXT", "Texts to seal", true, true, true},
  {"decrypt", "Open each sealed text under the key. A text that does not open gives an empty "
              "line and is named on standard error with the reason.",
   "SEALED", "Sealed texts to open", true, true, true},
  {"rekey", "Open each sealed text under the old key and seal it under the new one. A text "
            "that does not open is written through unchanged and named on standard error.",
   "SEALED", "Sealed texts to re-seal", false, false, true},
  {"keygen", "Write a new key to FILE: 16 characters of A-Za-z0-9_- (96 bits) from the "
             "system's random source, then an LF; the file is made owner-only (0600), and an "
             "existing file is never overwritten. Use it with --key-file FILE.",
   "FILE", "The file to create", false, false, false},
};
// clang-format on

// "fingerprint, encrypt, decrypt, rekey, keygen or stamp", or with aSeparator "|" the usage form.
std::string CommandNames(const char* aSeparator, const char* aLast) {
  std::string names;
  for (const CommandInfo& info : kCommands) {
    names += names.empty() ? "" : aSeparator;
    names += info.mName;
  }
  return names + aLast + "stamp";  // the stamp command is added on its own (Stamp.h)
}

const std::string& UsageLine() {
  static const std::string line = "usage: zolvane [--component PATH] {" + CommandNames("|", "|") +
                                  "} [OPTIONS] [--] [TEXT...]; see zolvane --help and zolvane "
                                  "COMMAND --help";
  return line;
}

constexpr const char* kDashTexts =
    "A text that begins with \"-\" goes after \"--\", which ends the options "
    "(zolvane fingerprint -- -text); texts from elsewhere (a file, another program) are safest "
    "on standard input, one per line.";

constexpr const char* kExitStatuses =
    "Exit status: 0 all inputs done; 1 some inputs failed (each named on standard error), "
    "the output could not be written, the input failed after output was written, or the batch "
    "stopped (out of memory, threads that cannot start); 2 usage error, or a key file or input "
    "that cannot be read; 3 the component could not be loaded or created.";

// A key file larger than this is surely the wrong file; reading stops there.
constexpr std::size_t kMostKeyFileBytes = 64 * 1024;

// Ends the run before any input is processed: with exit status 2 (kUsage) or 3
// (kNoComponent). A usage error of the command line is followed by the usage line.
class Stop {
 public:
  Stop(int aStatus, std::string aText, bool aShowUsage)
      : mStatus(aStatus), mText(std::move(aText)), mShowUsage(aShowUsage) {}
  int Status() const { return mStatus; }
  std::string Text() const { return mShowUsage ? mText + "\n" + UsageLine() : mText; }

 private:
  int mStatus;
  std::string mText;
  bool mShowUsage;
};

Stop UsageError(std::string aText) { return Stop(kUsage, std::move(aText), true); }
// An input or key file that cannot be read: status 2 as a usage error, with no usage line.
Stop ReadError(std::string aText) { return Stop(kUsage, std::move(aText), false); }
Stop ComponentError(std::string aText) { return Stop(kNoComponent, std::move(aText), false); }

// The most jobs the default gives. Past it a batch is no faster: one reader and one writer
// thread feed the jobs, and on a 15-core machine `zolvane encrypt` of 1,000,000 lines of
// 32 bytes took 0.61 of its 4-job time at 8 jobs and 0.70 at 15 (medians of 9 interleaved
// runs; bench/cli's rows run the same batch). Each job also keeps its own chunks and
// component objects.
constexpr unsigned kMostDefaultJobs = 8;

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

// A key option: the text itself, a file's bytes less one final LF or CRLF, or an
// environment variable's value.
struct KeyOption {
  std::string mText;
  std::string mFile;
  std::string mEnv;
  CLI::Option* mTextOption = nullptr;
  CLI::Option* mFileOption = nullptr;
  CLI::Option* mEnvOption = nullptr;

  bool Given() const {
    return mTextOption->count() + mFileOption->count() + mEnvOption->count() > 0;
  }

  // The key, or the empty key when no option was given. A key file that its group or others
  // can read is taken, with a warning added to *aWarnings.
  std::string Read(std::vector<std::string>* aWarnings) const {
    if (mEnvOption->count()) {
      const char* value = std::getenv(mEnv.c_str());
      if (!value) {
        throw UsageError(Name() + ": the environment variable " + mEnv +
                         " is not set (set it to the key; set but empty, it is the empty key)");
      }
      return value;
    }
    if (mFileOption->count() == 0) {
      return mText;
    }
    const int fd = ::open(mFile.c_str(), O_RDONLY | O_CLOEXEC);
    std::string key;
    std::string why;
    if (fd < 0) {
      why = std::strerror(errno);
    } else {
      // The mode of the file read, not of whatever the name points at later.
      struct stat info;
      if (::fstat(fd, &info) == 0) {
        std::string warning = KeyFileModeWarning(Name(), mFile, info.st_mode);
        if (!warning.empty()) {
          aWarnings->push_back(std::move(warning));
        }
      }
      const ReadOutcome read = ReadAll(fd, kMostKeyFileBytes, &key, &why);
      ::close(fd);
      if (read == ReadOutcome::kRead) {
        DropFinalLineEnding(&key);
        return key;
      }
      if (read == ReadOutcome::kTooLong) {
        why = "larger than " + std::to_string(kMostKeyFileBytes) + " bytes";
      }
    }
    throw UsageError(mFileOption->get_name() + " " + mFile + ": cannot read the key file: " + why);
  }

  // The option that gave the key, for messages.
  std::string Name() const {
    if (mEnvOption->count()) {
      return mEnvOption->get_name() + " " + mEnv;
    }
    return mFileOption->count() ? mFileOption->get_name() + " " + mFile : mTextOption->get_name();
  }
};

// aWhenNone: what giving no option means, for --help.
void AddKeyOption(CLI::App* aCommand, KeyOption* aKey, const std::string& aText,
                  const std::string& aFile, const std::string& aEnv, const std::string& aWhat,
                  const std::string& aWhenNone) {
  aKey->mTextOption = aCommand->add_option(
      aText, aKey->mText,
      aWhat +
          ": plain, or \"crypt:\" followed by a sealed key (opened under the empty "
          "key). " +
          aWhenNone +
          " A key given on the command line is visible to other users of this machine (the "
          "process list): prefer " +
          aFile + " or " + aEnv + ".");
  aKey->mFileOption = aCommand->add_option(
      aFile, aKey->mFile,
      aWhat +
          " from a file: its bytes, less one final LF or CRLF (zolvane keygen FILE makes "
          "one).");
  aKey->mEnvOption = aCommand->add_option(
      aEnv, aKey->mEnv,
      aWhat + " from the environment variable NAME (set but empty: the empty key).");
  aKey->mTextOption->type_name("KEY");
  aKey->mFileOption->type_name("FILE");
  aKey->mEnvOption->type_name("NAME");
  aKey->mTextOption->excludes(aKey->mFileOption);
  aKey->mTextOption->excludes(aKey->mEnvOption);
  aKey->mFileOption->excludes(aKey->mEnvOption);
}

struct Settings {
  std::vector<std::string> mTexts;
  std::string mComponent;
  std::string mInput;
  unsigned mJobs = 1;
  TextForm mForm;
  KeyOption mKey;
  KeyOption mFrom;
  KeyOption mTo;
  bool mAllowNulKey = false;  // seal under a key that holds a NUL all the same
  std::string mKeygenFile;
  bool mVersion = false;
};

constexpr unsigned kMostJobs = 1024;

// -j's value: a whole number of threads, said in those words when it is not one.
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
      "N");
}

const char* const kComponentHelp =
    "Load this build of the component library (a file, or a folder holding "
    "libZolvaneTools.so) instead of the one this program was built or installed with. "
    "Before or after the command.";

CLI::App* AddCommand(CLI::App& aApp, Settings& aSettings, const CommandInfo& aInfo) {
  CLI::App* command = aApp.add_subcommand(aInfo.mName, aInfo.mAbout);
  command->footer(std::string(kDashTexts) + "\n\n" + kExitStatuses);
  if (!aInfo.mBatch) {  // keygen: one file, no texts
    command->add_option(aInfo.mItemName, aSettings.mKeygenFile, aInfo.mItems)
        ->required()
        ->type_name("");
    return command;
  }
  command
      ->add_option(aInfo.mItemName, aSettings.mTexts,
                   std::string(aInfo.mItems) +
                       ". None, or a lone \"-\", reads them one per line from standard "
                       "input (or --input); an LF or CRLF ending is not part of a line. "
                       "Put \"--\" before texts that begin with \"-\".")
      ->type_name("");
  if (aInfo.mPlainTexts) {
    command->add_flag("--hex-text", aSettings.mForm.mHex,
                      "Plain texts are hex (either case in, lowercase out), so that any byte, "
                      "NUL and line breaks included, passes.");
  }
  if (aInfo.mWhole) {
    command->add_flag("--whole", aSettings.mForm.mWhole,
                      "All of standard input (or --input) is one text, for files. A sealed or "
                      "hex text loses one final LF or CRLF; decrypt writes the opened bytes as "
                      "they are, and nothing when the text does not open.");
  }
  command->add_option("--input", aSettings.mInput, "Read from FILE instead of standard input.")
      ->type_name("FILE");
  command
      ->add_option("-j,--jobs", aSettings.mJobs,
                   "Spread the work over N threads; the output keeps the input's order. "
                   "Default: the cores this process may use, at most " +
                       std::to_string(kMostDefaultJobs) + " (" +
                       std::to_string(DefaultJobs()) + ").")
      ->type_name("N")
      ->check(JobCount());
  command->add_option("--component", aSettings.mComponent, kComponentHelp)->type_name("PATH");
  return command;
}

// The library to load: --component, or the program's own component folder.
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

int Fail(int aStatus, const std::string& aText) {
  const std::string line = "zolvane: " + aText + "\n";
  std::string ignored;
  WriteAll(STDERR_FILENO, line, &ignored);
  return aStatus;
}

void Warn(const std::string& aText) {
  const std::string line = "zolvane: warning: " + aText + "\n";
  std::string ignored;
  WriteAll(STDERR_FILENO, line, &ignored);
}

int RunKeygen(const std::string& aPath) {
  std::string why;
  switch (WriteNewKey(aPath, &why)) {
    case KeygenOutcome::kWritten:
      return kAllDone;
    case KeygenOutcome::kExists:
      return Fail(kUsage, "keygen " + aPath +
                              ": exists; keygen never overwrites a file (or follows a link)");
    case KeygenOutcome::kCannotCreate:
      return Fail(kUsage, "keygen " + aPath + ": " + why);
    case KeygenOutcome::kCannotWrite:
      break;
  }
  return Fail(kSomeFailed, "keygen " + aPath + ": " + why);
}

// --version: the program's version, and the key suffix id of the library it loads (with
// --component, that one), which tells whether two builds open each other's texts.
int RunVersion(const Settings& aSettings) {
  std::string out = std::string("zolvane ") + kZolvaneVersion + "\n";
  std::string id;
  std::string why;
  try {
    const std::string library = ComponentLibrary(aSettings);
    ToolsHost host;
    std::unique_ptr<Tools> fresh;
    if (host.Start(library, &why) && (fresh = host.Create(&why)) != nullptr) {
      KeySuffixId(*fresh, &id, &why);
    } else if (host.Unstamped()) {
      id = "unstamped";
    }
  } catch (const Stop& e) {
    why = e.Text();
  }
  out += "key suffix id: " + (id.empty() ? "unavailable (" + why + ")" : id) + "\n";
  std::string error;
  if (!WriteAll(STDOUT_FILENO, out, &error)) {
    return Fail(kSomeFailed, "cannot write the output: " + error);
  }
  return id.empty() ? kNoComponent : kAllDone;
}

// A key of the command and where it serves.
struct KeyInUse {
  const std::string* mKey;
  const KeyOption* mOption;
  KeyUse mUse;
};

int Run(const CLI::App& aParsed, Settings& aSettings) {
  const std::string command = aParsed.get_name();
  if (command == "keygen") {
    return RunKeygen(aSettings.mKeygenFile);
  }
  const bool fromArguments =
      !aSettings.mTexts.empty() && !(aSettings.mTexts.size() == 1 && aSettings.mTexts[0] == "-");
  const bool fromInputFile = aParsed.count("--input") > 0;
  if (fromArguments && (aSettings.mForm.mWhole || fromInputFile)) {
    throw UsageError("texts come from the arguments or from the input, not both");
  }
  // Usage first: key files and the input file, before anything is loaded.
  std::vector<std::string> warnings;
  const std::string key =
      aSettings.mKey.mTextOption ? aSettings.mKey.Read(&warnings) : std::string();
  std::string from, to;
  std::vector<KeyInUse> keys;
  if (command == "rekey") {
    if (!aSettings.mFrom.Given() || !aSettings.mTo.Given()) {
      throw UsageError(
          "rekey needs the old key (--from, --from-file or --from-env) and the new one "
          "(--to, --to-file or --to-env)");
    }
    from = aSettings.mFrom.Read(&warnings);
    to = aSettings.mTo.Read(&warnings);
    keys.push_back(KeyInUse{&from, &aSettings.mFrom, KeyUse::kOpen});
    keys.push_back(KeyInUse{&to, &aSettings.mTo, KeyUse::kSeal});
  } else if (command == "encrypt" || command == "decrypt") {
    keys.push_back(
        KeyInUse{&key, &aSettings.mKey, command == "encrypt" ? KeyUse::kSeal : KeyUse::kOpen});
  }
  // What the cipher will take of each key: a plain key now, a sealed one once the component
  // can open it. Warnings go out before any result; a refusal ends the run.
  KeyVerdict verdict;
  auto judged = [&verdict, &warnings]() {
    for (const std::string& each : warnings) {
      Warn(each);
    }
    warnings.clear();
    for (const std::string& each : verdict.mWarnings) {
      Warn(each);
    }
    verdict.mWarnings.clear();
    if (!verdict.mRefusal.empty()) {
      throw UsageError(verdict.mRefusal);
    }
  };
  bool anySealedKey = false;
  for (const KeyInUse& each : keys) {
    if (IsSealedKey(*each.mKey)) {
      anySealedKey = true;
    } else {
      JudgeCipherKey(*each.mKey, each.mOption->Name(), each.mUse, aSettings.mAllowNulKey, &verdict);
    }
  }
  judged();
  int inputFd = STDIN_FILENO;
  std::string inputName = "standard input";
  if (fromInputFile) {
    inputFd = ::open(aSettings.mInput.c_str(), O_RDONLY | O_CLOEXEC);
    if (inputFd < 0) {
      throw UsageError("--input " + aSettings.mInput + ": cannot open: " + std::strerror(errno));
    }
    inputName = aSettings.mInput;
  }
  const std::string library = ComponentLibrary(aSettings);

  const bool isWhole = aSettings.mForm.mWhole;
  unsigned jobs = aSettings.mJobs;
  if (isWhole || (fromArguments && aSettings.mTexts.size() <= kArgumentsPerChunk)) {
    jobs = 1;  // one chunk: more threads would only wait
  }
  std::unique_ptr<ItemSource> source;
  std::string whole;
  if (isWhole) {
    // A hex file's own line ending is dropped, so it may come on top of the longest text.
    const bool hexFile = command == "decrypt" || aSettings.mForm.mHex;
    const std::size_t most = MostItemBytes(command, aSettings.mForm) + (hexFile ? 2 : 0);
    std::string why;
    switch (ReadAll(inputFd, most, &whole, &why)) {
      case ReadOutcome::kFailed:
        throw ReadError(inputName + ": cannot read: " + why);
      case ReadOutcome::kTooLong:
        return Fail(kSomeFailed,
                    inputName + ": " +
                        TooLong(command, aSettings.mForm, "more than " + std::to_string(most)));
      case ReadOutcome::kRead:
        break;
    }
    if (hexFile) {
      DropFinalLineEnding(&whole);
    }
  } else if (fromArguments) {
    source = ArgumentsOf(std::move(aSettings.mTexts));
  } else if (command == "rekey") {
    source = LinesOf(inputFd, inputName);  // a line rekey refuses is written through: held whole
  } else {
    const TextForm form = aSettings.mForm;
    source = LinesOf(inputFd, inputName, MostItemBytes(command, form),
                     [command, form](std::uint64_t aLength) {
                       return TooLong(command, form, std::to_string(aLength));
                     });
  }

  // The runtime is used from this thread only: every object is made before any job runs.
  ToolsHost host;
  std::string error;
  if (!host.Start(library, &error)) {
    return Fail(kNoComponent, error);
  }
  // An object on which no key is ever loaded: it opens sealed keys as SetKey does, and its
  // seal of the empty text gives the key suffix id, named with the first text that does not
  // open (as from a build with another suffix).
  std::string notOpeningNote;
  const bool opens = command == "decrypt" || command == "rekey";
  if (anySealedKey || opens) {
    std::unique_ptr<Tools> fresh = host.Create(&error);
    if (!fresh) {
      return Fail(kNoComponent, error);
    }
    for (const KeyInUse& each : keys) {
      JudgeSealedKey(*fresh, *each.mKey, each.mOption->Name(), each.mUse, aSettings.mAllowNulKey,
                     &verdict);
    }
    judged();
    std::string id;
    if (opens && KeySuffixId(*fresh, &id, &error)) {
      notOpeningNote =
          "; a text sealed by a build with another key suffix does not open "
          "either (this build's key suffix id is " +
          id + ", as zolvane --version shows)";
    }
  }
  std::vector<std::unique_ptr<Job>> owned;
  for (unsigned i = 0; i < jobs; ++i) {
    auto make = [&]() {
      std::unique_ptr<Tools> tools = host.Create(&error);
      if (!tools) {
        throw ComponentError(error);
      }
      return tools;
    };
    auto keyed = [&](const std::string& aKey, const KeyOption& aOption) {
      KeyedTools out;
      if (!LoadKey(make(), aKey, aOption.Name(), &out, &error)) {
        throw UsageError(error);
      }
      return out;
    };
    if (command == "fingerprint") {
      owned.push_back(MakeFingerprintJob(make(), aSettings.mForm));
    } else if (command == "encrypt") {
      owned.push_back(MakeEncryptJob(keyed(key, aSettings.mKey), aSettings.mForm));
    } else if (command == "decrypt") {
      owned.push_back(MakeDecryptJob(keyed(key, aSettings.mKey), aSettings.mForm));
    } else {
      owned.push_back(MakeRekeyJob(keyed(from, aSettings.mFrom), keyed(to, aSettings.mTo)));
    }
  }
  std::vector<Job*> workers;
  for (auto& job : owned) {
    workers.push_back(job.get());
  }

  if (isWhole) {
    Results results;
    workers.front()->Process(whole, ItemLabel{inputName.c_str(), 0}, results);
    results.AddNoteToFirstNotOpening(notOpeningNote);
    std::string ignored;
    WriteAll(STDERR_FILENO, results.Err(), &ignored);
    std::string why;
    if (!WriteAll(STDOUT_FILENO, results.Out(), &why) ||
        !WriteAll(STDOUT_FILENO, results.Held(), &why)) {
      return Fail(kSomeFailed, "cannot write the output: " + why);
    }
    return results.Failures() ? kSomeFailed : kAllDone;
  }
  const BatchOutcome outcome =
      RunBatch(*source, workers, STDOUT_FILENO, STDERR_FILENO, ::isatty(STDERR_FILENO) == 1,
               command.c_str(), notOpeningNote);
  if (!outcome.mStopped.empty()) {
    return Fail(kSomeFailed, outcome.mStopped + "; stopped");
  }
  if (outcome.mInputUnreadable) {
    return kUsage;  // reported; nothing was processed, as when the input cannot be opened
  }
  if (outcome.mOutputFailed || outcome.mInputFailed) {
    return kSomeFailed;
  }
  if (outcome.mFailures) {
    return Fail(kSomeFailed, std::to_string(outcome.mFailures) + " of the " +
                                 std::string(source->Kind()) + "s failed");
  }
  return kAllDone;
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
// usage error; stops looking at "--", after which everything is a text.
void CheckArguments(int argc, char** argv, const CLI::App& aApp) {
  const CLI::App* scope = &aApp;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      break;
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
      scope = nullptr;
      for (const CLI::App* each : aApp.get_subcommands({})) {
        if (each->get_name() == command) {
          scope = each;
        }
      }
      if (!scope) {
        throw UsageError(argument + ": no such command; the commands are " +
                         CommandNames(", ", " and "));
      }
    }
  }
}

// The parser's message where it would mislead, else its own.
std::string ParseMessage(const CLI::Error& aError) {
  const std::string what = aError.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&aError)) {
    return what + ". " + kDashTexts;
  }
  if (dynamic_cast<const CLI::ValidationError*>(&aError)) {
    const std::size_t text = what.find("-j takes");
    if (text != std::string::npos) {
      return what.substr(text);
    }
  }
  return what;
}

int Main(int argc, char** argv) {
  // A closed pipe is an output that cannot be written: said in words, exit status 1.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app(
      "zolvane: fingerprint, seal, open and re-seal texts with the ZolvaneTools "
      "component.",
      "zolvane");
  // Not the parser's own version flag: the key suffix id needs the library loaded, and its
  // absence its own exit status.
  app.require_subcommand(0, 1);
  app.footer(std::string(kDashTexts) + "\n\n" + kExitStatuses);
  app.failure_message([](const CLI::App*, const CLI::Error& aError) {
    return "zolvane: " + ParseMessage(aError) + "\n" + UsageLine() + "\n";
  });

  Settings settings;
  settings.mJobs = DefaultJobs();
  app.add_flag("--version", settings.mVersion,
               "Print the version, and the key suffix id of the component library it loads "
               "(with --component, that one): builds with the same id open each other's "
               "texts. Exit status 3 when no library can be loaded.");
  app.add_option("--component", settings.mComponent, kComponentHelp)->type_name("PATH");
  std::vector<CLI::App*> commands;
  for (const CommandInfo& info : kCommands) {
    commands.push_back(AddCommand(app, settings, info));
  }
  StampSettings stampSettings;
  CLI::App* stamp = AddStampCommand(app, &stampSettings);
  KeyOption decryptKey;
  const std::string noneIsEmpty = "None means the empty key.";
  AddKeyOption(app.get_subcommand("encrypt"), &settings.mKey, "--key", "--key-file", "--key-env",
               "The key", noneIsEmpty);
  AddKeyOption(app.get_subcommand("decrypt"), &decryptKey, "--key", "--key-file", "--key-env",
               "The key", noneIsEmpty);
  // Both keys are required, so that a forgotten one cannot re-seal every text under the
  // empty key.
  AddKeyOption(app.get_subcommand("rekey"), &settings.mFrom, "--from", "--from-file", "--from-env",
               "The old key", "Required: the empty key is given as --from ''.");
  AddKeyOption(app.get_subcommand("rekey"), &settings.mTo, "--to", "--to-file", "--to-env",
               "The new key", "Required: the empty key is given as --to ''.");
  // Where new texts are sealed, a key with a NUL would leave the key suffix out of them.
  for (const char* sealing : {"encrypt", "rekey"}) {
    app.get_subcommand(sealing)->add_flag(
        "--allow-nul-key", settings.mAllowNulKey,
        std::string("Seal under a") + (std::strcmp(sealing, "rekey") == 0 ? " new" : "") +
            " key that holds a NUL all the same (with a warning): the cipher takes only the "
            "bytes before the NUL, and not the key suffix. Without it such a key is a usage "
            "error.");
  }

  try {
    CheckArguments(argc, argv, app);
  } catch (const Stop& e) {
    return Fail(e.Status(), e.Text());
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kAllDone : kUsage;
  }

  if (settings.mVersion) {
    return RunVersion(settings);
  }
  if (stamp->parsed()) {
    return RunStamp(stampSettings);
  }
  CLI::App* parsed = nullptr;
  for (CLI::App* each : commands) {
    if (each->parsed()) {
      parsed = each;
    }
  }
  if (!parsed) {
    return Fail(kUsage, UsageError("a command is needed: " + CommandNames(", ", " or ")).Text());
  }
  if (parsed->get_name() == "decrypt") {
    settings.mKey = decryptKey;
  }
  try {
    return Run(*parsed, settings);
  } catch (const Stop& e) {
    return Fail(e.Status(), e.Text());
  } catch (const std::bad_alloc&) {
    return Fail(kSomeFailed, "out of memory");
  } catch (const std::exception& e) {
    return Fail(kSomeFailed, e.what());
  }
}

}  // namespace

}  // namespace zolvane_cli

int main(int argc, char** argv) { return zolvane_cli::Main(argc, argv); }
