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
#include "ToolsHost.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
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

constexpr const char* kUsageLine =
    "usage: zolvane {fingerprint|encrypt|decrypt|rekey} [OPTIONS] [TEXT...]; "
    "see zolvane --help and zolvane COMMAND --help";

constexpr const char* kExitStatuses =
    "Exit status: 0 all inputs done; 1 some inputs failed (each named on standard error) or "
    "the output could not be written; 2 usage error; 3 the component could not be loaded or "
    "created.";

// A key file larger than this is surely the wrong file; reading stops there.
constexpr std::size_t kMostKeyFileBytes = 64 * 1024;
// A whole input larger than this cannot pass the interface (32-bit lengths, and a sealed
// text is twice as long as its frame).
constexpr std::size_t kMostWholeBytes = 0x7fff0000u;

// Ends the run before any input is read: with exit status 2 (kUsage) or 3 (kNoComponent).
class Stop {
 public:
  Stop(int aStatus, std::string aText) : mStatus(aStatus), mText(std::move(aText)) {}
  int Status() const { return mStatus; }
  const std::string& Text() const { return mText; }

 private:
  int mStatus;
  std::string mText;
};

Stop UsageError(std::string aText) { return Stop(kUsage, std::move(aText)); }
Stop ComponentError(std::string aText) { return Stop(kNoComponent, std::move(aText)); }

// The machine's cores, as far as this process may use them.
unsigned DefaultJobs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

// Reads all of aFd, up to aMost bytes; false with the reason when it cannot.
bool ReadAll(int aFd, std::size_t aMost, std::string* aOut, std::string* aWhy) {
  aOut->clear();
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(aFd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      *aWhy = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      return true;
    }
    if (aOut->size() + static_cast<std::size_t>(n) > aMost) {
      *aWhy = "larger than " + std::to_string(aMost) + " bytes";
      return false;
    }
    aOut->append(buffer, static_cast<std::size_t>(n));
  }
}

void DropFinalLineEnding(std::string* aText) {
  if (!aText->empty() && aText->back() == '\n') {
    aText->pop_back();
    if (!aText->empty() && aText->back() == '\r') {
      aText->pop_back();
    }
  }
}

// A key option: the text itself, or a file's bytes less one final LF or CRLF.
struct KeyOption {
  std::string mText;
  std::string mFile;
  CLI::Option* mTextOption = nullptr;
  CLI::Option* mFileOption = nullptr;

  bool Given() const { return mTextOption->count() + mFileOption->count() > 0; }

  // The key, or the empty key when neither option was given.
  std::string Read() const {
    if (mFileOption->count() == 0) {
      return mText;
    }
    const int fd = ::open(mFile.c_str(), O_RDONLY | O_CLOEXEC);
    std::string key;
    std::string why;
    if (fd < 0) {
      why = std::strerror(errno);
    } else {
      const bool read = ReadAll(fd, kMostKeyFileBytes, &key, &why);
      ::close(fd);
      if (read) {
        DropFinalLineEnding(&key);
        return key;
      }
    }
    throw UsageError(mFileOption->get_name() + " " + mFile + ": cannot read the key file: " + why);
  }

  // The option that gave the key, for messages.
  std::string Name() const {
    return mFileOption->count() ? mFileOption->get_name() + " " + mFile : mTextOption->get_name();
  }
};

void AddKeyOption(CLI::App* aCommand, KeyOption* aKey, const std::string& aText,
                  const std::string& aFile, const std::string& aWhat) {
  aKey->mTextOption = aCommand->add_option(
      aText, aKey->mText,
      aWhat +
          ": plain, or \"crypt:\" followed by a sealed key (opened under the empty "
          "key). None means the empty key. A key given on the command line is visible to "
          "other users of this machine (the process list): prefer " +
          aFile + ".");
  aKey->mFileOption = aCommand->add_option(
      aFile, aKey->mFile, aWhat + " from a file: its bytes, less one final LF or CRLF.");
  aKey->mTextOption->type_name("KEY");
  aKey->mFileOption->type_name("FILE");
  aKey->mTextOption->excludes(aKey->mFileOption);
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
};

CLI::App* AddCommand(CLI::App& aApp, Settings& aSettings, const std::string& aName,
                     const std::string& aAbout, const std::string& aItemName,
                     const std::string& aItems, bool aPlainTexts, bool aWhole) {
  CLI::App* command = aApp.add_subcommand(aName, aAbout);
  command->footer(kExitStatuses);
  command
      ->add_option(aItemName, aSettings.mTexts,
                   aItems +
                       ". None, or a lone \"-\", reads them one per line from standard "
                       "input (or --input); an LF or CRLF ending is not part of a line.")
      ->type_name("");
  if (aPlainTexts) {
    command->add_flag("--hex-text", aSettings.mForm.mHex,
                      "Plain texts are hex (either case in, lowercase out), so that any byte, "
                      "NUL and line breaks included, passes.");
  }
  if (aWhole) {
    command->add_flag("--whole", aSettings.mForm.mWhole,
                      "All of standard input (or --input) is one text, for files. A sealed or "
                      "hex text loses one final LF or CRLF; decrypt writes the opened bytes as "
                      "they are.");
  }
  command->add_option("--input", aSettings.mInput, "Read from FILE instead of standard input.")
      ->type_name("FILE");
  command
      ->add_option("-j,--jobs", aSettings.mJobs,
                   "Spread the work over N threads; the output keeps the input's order. "
                   "Default: the machine's cores (" +
                       std::to_string(DefaultJobs()) + ").")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  command
      ->add_option("--component", aSettings.mComponent,
                   "Load this build of the component library (a file, or a folder holding "
                   "libZolvaneTools.so) instead of the one this program was built or "
                   "installed with.")
      ->type_name("PATH");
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

int Run(const CLI::App& aParsed, Settings& aSettings) {
  const std::string command = aParsed.get_name();
  const bool fromArguments =
      !aSettings.mTexts.empty() && !(aSettings.mTexts.size() == 1 && aSettings.mTexts[0] == "-");
  const bool fromInputFile = aParsed.count("--input") > 0;
  if (fromArguments && (aSettings.mForm.mWhole || fromInputFile)) {
    throw UsageError("texts come from the arguments or from the input, not both");
  }
  // Usage first: key files and the input file, before anything is loaded.
  const std::string key = aSettings.mKey.mTextOption ? aSettings.mKey.Read() : std::string();
  std::string from, to;
  if (command == "rekey") {
    if (!aSettings.mFrom.Given() || !aSettings.mTo.Given()) {
      throw UsageError(
          "rekey needs the old key (--from or --from-file) and the new one "
          "(--to or --to-file)");
    }
    from = aSettings.mFrom.Read();
    to = aSettings.mTo.Read();
  }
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
    std::string why;
    if (!ReadAll(inputFd, kMostWholeBytes, &whole, &why)) {
      return Fail(kSomeFailed, inputName + ": cannot read: " + why);
    }
    if (command == "decrypt" || aSettings.mForm.mHex) {
      DropFinalLineEnding(&whole);  // a hex file's own line ending
    }
  } else if (fromArguments) {
    source = ArgumentsOf(std::move(aSettings.mTexts));
  } else {
    source = LinesOf(inputFd);
  }

  // The runtime is used from this thread only: every object is made before any job runs.
  ToolsHost host;
  std::string error;
  if (!host.Start(library, &error)) {
    return Fail(kNoComponent, error);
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
    std::string ignored;
    WriteAll(STDERR_FILENO, results.Err(), &ignored);
    std::string why;
    if (!WriteAll(STDOUT_FILENO, results.Out(), &why)) {
      return Fail(kSomeFailed, "cannot write the output: " + why);
    }
    return results.Failures() ? kSomeFailed : kAllDone;
  }
  const BatchOutcome outcome = RunBatch(*source, workers, STDOUT_FILENO, STDERR_FILENO,
                                        ::isatty(STDERR_FILENO) == 1, command.c_str());
  if (outcome.mOutputFailed || outcome.mInputFailed) {
    return kSomeFailed;
  }
  if (outcome.mFailures) {
    return Fail(kSomeFailed, std::to_string(outcome.mFailures) + " of the " +
                                 std::string(source->Kind()) + "s failed");
  }
  return kAllDone;
}

int Main(int argc, char** argv) {
  // A closed pipe is an output that cannot be written: said in words, exit status 1.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app(
      "zolvane: fingerprint, seal, open and re-seal texts with the ZolvaneTools "
      "component.",
      "zolvane");
  app.set_version_flag("--version", std::string("zolvane ") + kZolvaneVersion);
  app.require_subcommand(1);
  app.footer(kExitStatuses);
  app.failure_message([](const CLI::App*, const CLI::Error& aError) {
    return std::string("zolvane: ") + aError.what() + "\n" + kUsageLine + "\n";
  });

  Settings settings;
  settings.mJobs = DefaultJobs();
  CLI::App* fingerprint =
      AddCommand(app, settings, "fingerprint", "Print the fingerprint of each text: 40 hex digits.",
                 "TEXT", "Texts to fingerprint", true, true);
  CLI::App* encrypt =
      AddCommand(app, settings, "encrypt", "Seal each text under the key; print it as hex.", "TEXT",
                 "Texts to seal", true, true);
  AddKeyOption(encrypt, &settings.mKey, "--key", "--key-file", "The key");
  CLI::App* decrypt = AddCommand(
      app, settings, "decrypt",
      "Open each sealed text under the key. A text that does not open gives an empty line "
      "and is named on standard error with the reason.",
      "SEALED", "Sealed texts to open", true, true);
  KeyOption decryptKey;
  AddKeyOption(decrypt, &decryptKey, "--key", "--key-file", "The key");
  CLI::App* rekey = AddCommand(
      app, settings, "rekey",
      "Open each sealed text under the old key and seal it under the new one. A text that "
      "does not open is written through unchanged and named on standard error.",
      "SEALED", "Sealed texts to re-seal", false, false);
  AddKeyOption(rekey, &settings.mFrom, "--from", "--from-file", "The old key");
  AddKeyOption(rekey, &settings.mTo, "--to", "--to-file", "The new key");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kAllDone : kUsage;
  }

  CLI::App* parsed = fingerprint;
  for (CLI::App* each : {encrypt, decrypt, rekey}) {
    if (each->parsed()) {
      parsed = each;
    }
  }
  if (parsed == decrypt) {
    settings.mKey = decryptKey;
  }
  try {
    return Run(*parsed, settings);
  } catch (const Stop& e) {
    return Fail(e.Status(), e.Status() == kUsage ? e.Text() + "\n" + kUsageLine : e.Text());
  } catch (const std::bad_alloc&) {
    return Fail(kSomeFailed, "out of memory");
  }
}

}  // namespace

}  // namespace zolvane_cli

int main(int argc, char** argv) { return zolvane_cli::Main(argc, argv); }
