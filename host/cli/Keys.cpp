// Contracts in Keys.h.
#include "Keys.h"

#include "Batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zolvane_cli {

namespace {

// 64 symbols, so that the low 6 bits of a random byte pick one with equal chance.
constexpr char kKeygenAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
static_assert(sizeof kKeygenAlphabet - 1 == 64);

// Not optimised away: the bytes are dead once wiped, which is the point.
void Wipe(char* aBytes, std::size_t aSize) {
  volatile char* bytes = aBytes;
  for (std::size_t i = 0; i < aSize; ++i) {
    bytes[i] = 0;
  }
}

std::string Bytes(std::size_t aCount) {
  return std::to_string(aCount) + (aCount == 1 ? " byte" : " bytes");
}

// Reads exactly aSize bytes from the system's random source.
bool RandomBytes(char* aOut, std::size_t aSize, std::string* aWhy) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *aWhy = std::string("cannot open /dev/urandom: ") + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < aSize) {
    const ssize_t n = ::read(fd, aOut + done, aSize - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      *aWhy =
          std::string("cannot read /dev/urandom: ") + (n < 0 ? std::strerror(errno) : "it ended");
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

// A new key and its LF into aKey.
bool NewKey(char (&aKey)[kKeygenCharacters + 1], std::string* aWhy) {
  if (!RandomBytes(aKey, kKeygenCharacters, aWhy)) {
    return false;
  }
  for (std::size_t i = 0; i < kKeygenCharacters; ++i) {
    aKey[i] = kKeygenAlphabet[static_cast<unsigned char>(aKey[i]) & 63u];
  }
  aKey[kKeygenCharacters] = '\n';
  return true;
}

}  // namespace

bool IsSealedKey(std::string_view aKey) {
  return aKey.substr(0, kSealedKeyPrefix.size()) == kSealedKeyPrefix;
}

void JudgeCipherKey(std::string_view aKeyBytes, const std::string& aWhat, KeyUse aUse,
                    bool aAllowNul, KeyVerdict* aVerdict) {
  const std::size_t nul = aKeyBytes.substr(0, kCipherKeyBytes).find('\0');
  if (nul != std::string_view::npos) {
    std::string why = aWhat + " holds a NUL at byte " + std::to_string(nul + 1) +
                      " (counted from 1), so the cipher would take " +
                      (nul == 0 ? std::string("no byte of it, and not be keyed at all,")
                                : "only the " + Bytes(nul) + " before it") +
                      " and not the key suffix: texts sealed under it do not depend on this "
                      "build's suffix";
    if (aUse == KeyUse::kSeal && !aAllowNul) {
      aVerdict->mRefusal = why +
                           ". Give a key without a NUL (zolvane keygen FILE makes one), or "
                           "--allow-nul-key to seal under it anyway";
    } else if (aUse == KeyUse::kSeal || !aAllowNul) {
      aVerdict->mWarnings.push_back(why);
    }
    return;
  }
  if (aKeyBytes.size() >= kCipherKeyBytes) {
    aVerdict->mWarnings.push_back(
        aWhat + " is " + Bytes(aKeyBytes.size()) + " long, so the cipher uses its first " +
        std::to_string(kCipherKeyBytes) + " bytes and not the key suffix");
  }
}

void JudgeSealedKey(Tools& aFresh, std::string_view aKey, const std::string& aName, KeyUse aUse,
                    bool aAllowNul, KeyVerdict* aVerdict) {
  if (!IsSealedKey(aKey)) {
    return;
  }
  const std::string_view sealed = aKey.substr(kSealedKeyPrefix.size());
  if (sealed.find('\0') != std::string_view::npos) {
    return;
  }
  std::string_view opened;
  if (NS_SUCCEEDED(aFresh.Decrypt(sealed.data(), &opened)) && !opened.empty()) {
    JudgeCipherKey(opened, aName + ": the key its sealed key opens to", aUse, aAllowNul, aVerdict);
  }
  aFresh.WipeOpened();
}

std::string KeyFileModeWarning(const std::string& aWhat, const std::string& aPath, mode_t aMode) {
  if ((aMode & (S_IRGRP | S_IROTH)) == 0) {
    return std::string();
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(aMode & 07777));
  return aWhat + ": the key file is readable by its group or by others (mode " + mode +
         "); make it owner-only with chmod 600 " + aPath;
}

bool KeySuffixId(Tools& aFresh, std::string* aId, std::string* aWhy) {
  std::string seal;
  const nsresult rv = aFresh.Encrypt(std::string_view(), &seal);
  if (NS_FAILED(rv) || seal.size() < kKeySuffixIdDigits) {
    *aWhy = "the component's Encrypt failed: " + ResultText(NS_FAILED(rv) ? rv : NS_ERROR_FAILURE);
    return false;
  }
  *aId = seal.substr(0, kKeySuffixIdDigits);
  return true;
}

KeygenOutcome WriteNewKey(const std::string& aPath, std::string* aWhy) {
  char key[kKeygenCharacters + 1];
  if (!NewKey(key, aWhy)) {
    return KeygenOutcome::kCannotCreate;
  }

  const int fd = ::open(aPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    Wipe(key, sizeof key);
    // EEXIST for any existing name, a symbolic link included (O_EXCL does not follow one);
    // ELOOP where a system reports the link through O_NOFOLLOW instead.
    if (error == EEXIST || error == ELOOP) {
      return KeygenOutcome::kExists;
    }
    *aWhy = std::string("cannot create it: ") + std::strerror(error);
    return KeygenOutcome::kCannotCreate;
  }
  // The mode is 0600 whatever the umask; a narrower umask would only make it less usable.
  // Written and synced before it counts as made: a key that reached no disk is no key.
  bool done = true;
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    *aWhy = std::strerror(errno);
    done = false;
  }
  done = done && WriteAll(fd, std::string_view(key, sizeof key), aWhy);
  Wipe(key, sizeof key);
  if (done && ::fsync(fd) != 0) {
    *aWhy = std::strerror(errno);
    done = false;
  }
  if (::close(fd) != 0 && done) {
    *aWhy = std::strerror(errno);
    done = false;
  }
  if (!done) {
    *aWhy = "cannot write it: " + *aWhy;
    ::unlink(aPath.c_str());
    return KeygenOutcome::kCannotWrite;
  }
  return KeygenOutcome::kWritten;
}

bool WriteNewKeyTo(int aFd, std::string* aWhy) {
  char key[kKeygenCharacters + 1];
  if (!NewKey(key, aWhy)) {
    return false;
  }
  const bool written = WriteAll(aFd, std::string_view(key, sizeof key), aWhy);
  Wipe(key, sizeof key);
  if (!written) {
    *aWhy = "cannot write the key: " + *aWhy;
  }
  return written;
}

}  // namespace zolvane_cli
