// Reading a key suffix file under the rule a secret's file keeps (stamp/Stamp.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sealing/KeySuffixSlot.h"
#include "stamp/Stamp.h"

namespace zstamp {

namespace {

std::string Octal(mode_t aMode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(aMode & 07777));
  return text;
}

bool Trusted(uid_t aOwner) { return aOwner == ::geteuid() || aOwner == 0; }

std::string Folder(const std::string& aPath) {
  const std::size_t slash = aPath.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : aPath.substr(0, slash);
}

const char* Kind(mode_t aMode) {
  if (S_ISFIFO(aMode)) return "a FIFO";
  if (S_ISCHR(aMode) || S_ISBLK(aMode)) return "a device";
  if (S_ISDIR(aMode)) return "a folder";
  if (S_ISSOCK(aMode)) return "a socket";
  return "not a regular file";
}

// A folder others may write lets them put another file in the suffix file's place, unless it
// is sticky (then only the file's owner may) and the file is this user's.
bool FolderTrusted(const std::string& aFolder, uid_t aFileOwner, const std::string& aSaid,
                   std::string* aWhy) {
  struct stat folder;
  if (::stat(aFolder.c_str(), &folder) != 0) {
    *aWhy = aSaid + ": its folder " + aFolder + " cannot be examined: " + std::strerror(errno);
    return false;
  }
  if ((folder.st_mode & S_IWOTH) != 0 &&
      !((folder.st_mode & S_ISVTX) != 0 && aFileOwner == ::geteuid())) {
    *aWhy = aSaid + " is in the folder " + aFolder + ", which others can write (mode " +
            Octal(folder.st_mode) +
            "), so another user could put a file of their own in its place: keep the suffix "
            "file in a folder only you can write (chmod o-w " +
            aFolder + ")";
    return false;
  }
  return true;
}

// What is wrong with the content aBytes of a suffix file (aMore: it goes on past them).
std::string SuffixFault(std::string_view aBytes, bool aMore) {
  if (aMore) {
    return "holds more than " + std::to_string(aBytes.size()) + " bytes";
  }
  if (aBytes.size() >= 2 && aBytes.substr(aBytes.size() - 2) == "\r\n") {
    return "ends in a CRLF line ending: save it with a plain LF ending";
  }
  if (aBytes.size() >= 2 && aBytes.substr(aBytes.size() - 2) == "\n\n") {
    return "ends in more than one line feed";
  }
  const std::size_t characters = aBytes.size() - (!aBytes.empty() && aBytes.back() == '\n');
  if (characters != zsealing::kKeySuffixLength) {
    return "holds " + std::to_string(characters) + " characters (not counting a final line feed)";
  }
  for (std::size_t i = 0; i < characters; ++i) {
    if (aBytes[i] < 0x20 || aBytes[i] > 0x7E) {
      return "has a character that is not printable ASCII at position " + std::to_string(i + 1);
    }
  }
  return "does not";
}

}  // namespace

bool ReadSuffixFile(const std::string& aPath, const std::string& aOption, std::string* aSuffix,
                    std::vector<std::string>* aWarnings, std::string* aWhy) {
  const std::string said = aOption + " " + aPath;
  struct stat link;
  if (::lstat(aPath.c_str(), &link) != 0) {
    *aWhy = said + (errno == ENOENT ? std::string(": does not exist")
                                    : ": cannot be read: " + std::string(std::strerror(errno)));
    return false;
  }
  if (!FolderTrusted(Folder(aPath), link.st_uid, said, aWhy)) {
    return false;
  }
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (S_ISLNK(link.st_mode)) {
    if (!Trusted(link.st_uid)) {
      *aWhy = said + " is a symbolic link made by user " + std::to_string(link.st_uid) +
              ", neither you nor root, who could point it anywhere: name the file itself, one "
              "of your own";
      return false;
    }
    char* real = ::realpath(aPath.c_str(), nullptr);
    if (real == nullptr) {
      *aWhy = said + ": the link leads nowhere: " + std::strerror(errno);
      return false;
    }
    const std::string target(real);
    std::free(real);
    struct stat leads;
    if (::stat(target.c_str(), &leads) != 0 ||
        !FolderTrusted(Folder(target), leads.st_uid, said + " (a link to " + target + ")", aWhy)) {
      if (aWhy->empty()) {
        *aWhy = said + ": cannot be read: " + std::strerror(errno);
      }
      return false;
    }
    if (!S_ISREG(leads.st_mode)) {
      *aWhy = said + " leads to " + Kind(leads.st_mode) + ", not a regular file";
      return false;
    }
  } else {
    if (!S_ISREG(link.st_mode)) {
      *aWhy = said + " is " + Kind(link.st_mode) + ", not a regular file";
      return false;
    }
    flags |= O_NOFOLLOW;
  }
  const int fd = ::open(aPath.c_str(), flags);
  if (fd < 0) {
    *aWhy = said + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat file;
  char bytes[48];
  std::size_t size = 0;
  bool ok = ::fstat(fd, &file) == 0;
  if (ok && !S_ISREG(file.st_mode)) {
    *aWhy = said + " is " + Kind(file.st_mode) + ", not a regular file";
    ok = false;
  } else if (ok && !Trusted(file.st_uid)) {
    *aWhy = said + " is owned by user " + std::to_string(file.st_uid) +
            ", neither you nor root, who could have put any suffix there: use a suffix file "
            "of your own";
    ok = false;
  } else if (ok && (file.st_mode & S_IWOTH) != 0) {
    *aWhy = said + " can be written by others (mode " + Octal(file.st_mode) +
            "): make it owner-only with chmod 600 " + aPath;
    ok = false;
  } else if (!ok) {
    *aWhy = said + ": cannot be read: " + std::strerror(errno);
  }
  while (ok) {
    const ssize_t n = ::read(fd, bytes + size, sizeof bytes - size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      *aWhy = said + ": cannot be read: " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) {
      break;
    }
    size += static_cast<std::size_t>(n);
    if (size == sizeof bytes) {
      break;
    }
  }
  ::close(fd);
  if (ok) {
    if ((file.st_mode & S_IWGRP) != 0) {
      aWarnings->push_back(said + " can be written by its group (mode " + Octal(file.st_mode) +
                           "): fine for a group of your own, else chmod 600 " + aPath);
    } else if ((file.st_mode & (S_IRGRP | S_IROTH)) != 0) {
      aWarnings->push_back(said + " is readable by its group or by others (mode " +
                           Octal(file.st_mode) + "); it is a secret: chmod 600 " + aPath);
    }
    std::size_t characters = size;
    if (characters > 0 && bytes[characters - 1] == '\n') {
      --characters;
    }
    const std::string_view suffix(bytes, characters);
    if (!zsealing::IsKeySuffix(suffix)) {
      *aWhy = said +
              " must hold exactly 45 printable ASCII characters (0x20 to 0x7E), optionally "
              "followed by one line feed, and nothing else; it " +
              SuffixFault(std::string_view(bytes, size), size == sizeof bytes);
      ok = false;
    } else {
      aSuffix->assign(suffix);
    }
  }
  volatile char* wipe = bytes;
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    wipe[i] = 0;
  }
  return ok;
}

}  // namespace zstamp
