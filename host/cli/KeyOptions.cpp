// Contracts in KeyOptions.h.
#include "KeyOptions.h"

#include "Keys.h"
#include "Messages.h"
#include "Sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zolvane_cli {

namespace {

// A key file larger than this is surely the wrong file; reading stops there.
constexpr std::size_t kMostKeyFileBytes = 64 * 1024;

}  // namespace

bool KeyOption::Given() const {
  return mTextOption->count() + mFileOption->count() + mEnvOption->count() > 0;
}

std::string KeyOption::Read(std::vector<std::string>* aWarnings) const {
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

std::string KeyOption::Name() const {
  if (mEnvOption->count()) {
    return mEnvOption->get_name() + " " + mEnv;
  }
  return mFileOption->count() ? mFileOption->get_name() + " " + mFile : mTextOption->get_name();
}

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

}  // namespace zolvane_cli
