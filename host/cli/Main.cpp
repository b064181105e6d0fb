// zolvane: fingerprint, seal, open and re-seal texts from the shell with the
// ZolvaneTools component, loaded as any host loads it (the host runtime: NSGetModule,
// registration, creation by contract ID) and called only through IZolvaneTools.
//
// Every command reads its texts from the arguments or, with none or "-", one per line
// from standard input (or --input FILE), and writes one result line per text, in input
// order, however many jobs share the work. The command line is CommandLine.h's; see
// --help for the commands and the README for examples.
#include "Batch.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Keys.h"
#include "Messages.h"
#include "Sources.h"
#include "Stamp.h"
#include "ToolsHost.h"
#include "Unbatched.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace zolvane_cli {

namespace {

// A key of the command and where it serves.
struct KeyInUse {
  const std::string* mKey;
  const KeyOption* mOption;
  KeyUse mUse;
};

// Runs a batch command (CommandKind::kTexts) on its texts; returns the exit status.
int Run(const std::string& aCommand, Settings& aSettings) {
  const bool fromArguments = !aSettings.TextsFromInput();
  const bool fromInputFile = !aSettings.mInput.empty();
  if (fromArguments && (aSettings.mForm.mWhole || fromInputFile)) {
    throw UsageError("texts come from the arguments or from the input, not both");
  }
  // Usage first: key files and the input file, before anything is loaded.
  std::vector<std::string> warnings;
  const std::string key =
      aSettings.mKey.mTextOption ? aSettings.mKey.Read(&warnings) : std::string();
  std::string from, to;
  std::vector<KeyInUse> keys;
  if (aCommand == "rekey") {
    if (!aSettings.mFrom.Given() || !aSettings.mTo.Given()) {
      throw UsageError(
          "rekey needs the old key (--from, --from-file or --from-env) and the new one "
          "(--to, --to-file or --to-env)");
    }
    from = aSettings.mFrom.Read(&warnings);
    to = aSettings.mTo.Read(&warnings);
    keys.push_back(KeyInUse{&from, &aSettings.mFrom, KeyUse::kOpen});
    keys.push_back(KeyInUse{&to, &aSettings.mTo, KeyUse::kSeal});
  } else if (aCommand == "encrypt" || aCommand == "decrypt") {
    keys.push_back(
        KeyInUse{&key, &aSettings.mKey, aCommand == "encrypt" ? KeyUse::kSeal : KeyUse::kOpen});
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
      throw ReadError(aSettings.mInput + ": cannot read: " + std::strerror(errno));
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
    const bool hexFile = aCommand == "decrypt" || aSettings.mForm.mHex;
    const std::size_t most = MostItemBytes(aCommand, aSettings.mForm) + (hexFile ? 2 : 0);
    std::string why;
    switch (ReadAll(inputFd, most, &whole, &why)) {
      case ReadOutcome::kFailed:
        throw ReadError(inputName + ": cannot read: " + why);
      case ReadOutcome::kTooLong:
        return Fail(kSomeFailed,
                    inputName + ": " +
                        TooLong(aCommand, aSettings.mForm, "more than " + std::to_string(most)));
      case ReadOutcome::kRead:
        break;
    }
    if (hexFile) {
      DropFinalLineEnding(&whole);
    }
  } else if (fromArguments) {
    source = ArgumentsOf(std::move(aSettings.mTexts));
  } else if (aCommand == "rekey") {
    source = LinesOf(inputFd, inputName);  // a line rekey refuses is written through: held whole
  } else {
    const TextForm form = aSettings.mForm;
    source = LinesOf(
        inputFd, inputName, MostItemBytes(aCommand, form),
        [aCommand, form](std::uint64_t aLength) {
          return TooLong(aCommand, form, std::to_string(aLength));
        },
        [aCommand, form](std::uint64_t aLine, std::uint64_t aSoFar) {
          Fail(kSomeFailed, "line " + std::to_string(aLine) + ": " +
                                TooLong(aCommand, form, "more than " + std::to_string(aSoFar)) +
                                "; refused, and read on to its end");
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
  const bool opens = aCommand == "decrypt" || aCommand == "rekey";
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
  auto warnedOnce = std::make_shared<std::atomic<bool>>(false);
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
    if (aCommand == "fingerprint") {
      owned.push_back(MakeFingerprintJob(make(), aSettings.mForm));
    } else if (aCommand == "encrypt") {
      owned.push_back(MakeEncryptJob(keyed(key, aSettings.mKey), aSettings.mForm, warnedOnce));
    } else if (aCommand == "decrypt") {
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
               aCommand.c_str(), notOpeningNote);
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

int Main(int argc, char** argv) {
  // A closed pipe ends the program as it ends other filters (sha1sum, cat): killed by the
  // signal, with no message, whatever thread meets it; a shell sees 141 and a pipeline's
  // reader that has had enough is no failure. A caller that ignored the signal is not
  // followed in that.
  std::signal(SIGPIPE, SIG_DFL);

  CommandLine line;
  Settings& settings = line.Values();
  const CommandInfo* command = nullptr;
  try {
    bool helped = false;
    int status = kAllDone;
    command = line.Parse(argc, argv, &helped, &status);
    if (helped) {
      return status;
    }
    if (settings.mManual) {
      return RunManual(line);
    }
    if (settings.mVersion) {
      return RunVersion(settings);
    }
    if (command->mKind == CommandKind::kKeygen) {
      return RunKeygen(settings);
    }
    if (command->mKind == CommandKind::kStamp) {
      return RunStamp(settings.mStamp);
    }
    return Run(command->mName, settings);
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
