// Whole files in and out (stamp/Stamp.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stamp/Stamp.h"

namespace zstamp {

namespace {

// Larger than any library or bundle; a file past it is surely the wrong one.
constexpr off_t kMostBytes = off_t{1} << 30;

}  // namespace

bool ReadWholeFile(const std::string& aPath, std::string* aBytes, std::string* aWhy) {
  const int fd = ::open(aPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *aWhy = aPath + (errno == ENOENT ? std::string(": does not exist")
                                     : ": cannot be read: " + std::string(std::strerror(errno)));
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMostBytes) {
    *aWhy = aPath + (info.st_size > kMostBytes ? ": is too large to be a library or bundle"
                                               : ": is not a regular file");
    ::close(fd);
    return false;
  }
  aBytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < aBytes->size()) {
    const ssize_t n = ::read(fd, &(*aBytes)[done], aBytes->size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      *aWhy = aPath + ": cannot be read: " + (n < 0 ? std::strerror(errno) : "it shrank");
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

bool WriteNewFile(const std::string& aPath, std::string_view aBytes, unsigned aMode,
                  std::string* aWhy) {
  const int fd = ::open(aPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(aMode & 0777));
  if (fd < 0) {
    *aWhy = aPath + (errno == EEXIST ? std::string(": exists; stamp never replaces a file "
                                                   "(or writes through a link)")
                                     : ": cannot be created: " + std::string(std::strerror(errno)));
    return false;
  }
  bool ok = ::fchmod(fd, static_cast<mode_t>(aMode & 0777)) == 0;
  std::size_t done = 0;
  while (ok && done < aBytes.size()) {
    const ssize_t n = ::write(fd, aBytes.data() + done, aBytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    done += ok ? static_cast<std::size_t>(n) : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  const int error = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    *aWhy = aPath + ": cannot be written: " + std::strerror(error);
    ::unlink(aPath.c_str());
  }
  return ok;
}

unsigned ModeOf(const std::string& aPath) {
  struct stat info;
  return ::stat(aPath.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 0777) : 0644u;
}

}  // namespace zstamp
