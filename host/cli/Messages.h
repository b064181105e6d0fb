// How the zolvane program ends a run and speaks on standard error: its exit statuses, the
// stop of a run before any input is processed, and the lines it writes for failures and
// warnings.
#ifndef ZOLVANE_HOST_CLI_MESSAGES_H
#define ZOLVANE_HOST_CLI_MESSAGES_H

#include <string>
#include <utility>

namespace zolvane_cli {

enum ExitStatus {
  kAllDone = 0,
  kSomeFailed = 1,
  kUsage = 2,
  kNoComponent = 3,
};

// Ends the run before any input is processed: with exit status 2 (kUsage) or 3
// (kNoComponent). A usage error of the command line is followed by the usage line.
class Stop {
 public:
  Stop(int aStatus, std::string aText, bool aShowUsage)
      : mStatus(aStatus), mText(std::move(aText)), mShowUsage(aShowUsage) {}
  int Status() const { return mStatus; }
  // The message, and the usage line (CommandLine.h UsageLine) when it is a usage error.
  std::string Text() const;

 private:
  int mStatus;
  std::string mText;
  bool mShowUsage;
};

Stop UsageError(std::string aText);
// An input or key file that cannot be read: status 2 as a usage error, with no usage line.
Stop ReadError(std::string aText);
Stop ComponentError(std::string aText);

// Writes "zolvane: <aText>" to standard error; returns aStatus.
int Fail(int aStatus, const std::string& aText);
// Writes "zolvane: warning: <aText>" to standard error.
void Warn(const std::string& aText);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_MESSAGES_H
