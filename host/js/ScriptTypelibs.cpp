// The script shell's interfaces from the typelibs beside the component (ScriptTypelibs.h).
#include "ScriptTypelibs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "ZolvaneTypelib.h"

namespace zjs {
namespace {

namespace tl = zolvane::typelib;

// No typelib comes near this; it keeps a stray large file from being read whole.
constexpr std::size_t kMaxTypelibSize = std::size_t{16} << 20;

std::string DirectoryOf(const std::string& aPath) {
  const std::size_t slash = aPath.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : aPath.substr(0, slash);
}

// The *.xpt files of aDirectory, sorted; false with *aError when it cannot be listed.
bool ListTypelibs(const std::string& aDirectory, std::vector<std::string>* aOut,
                  std::string* aError) {
  DIR* dir = opendir(aDirectory.c_str());
  if (!dir) {
    *aError = "cannot list " + aDirectory + " for typelibs: " + std::strerror(errno);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xpt") == 0) {
      aOut->push_back(aDirectory == "/" ? "/" + name : aDirectory + "/" + name);
    }
  }
  closedir(dir);
  std::sort(aOut->begin(), aOut->end());
  return true;
}

// What a file that is not a regular one is, for the message that skips it.
const char* KindOf(mode_t aMode) {
  if (S_ISDIR(aMode)) return "a folder";
  if (S_ISFIFO(aMode)) return "a FIFO";
  if (S_ISCHR(aMode) || S_ISBLK(aMode)) return "a device";
  if (S_ISSOCK(aMode)) return "a socket";
  return "a special file";
}

// Opens a regular file for reading. Anything else named *.xpt (a FIFO nobody writes to, a
// device) is refused without waiting on it: the open does not block, and the file's kind
// is taken from what was opened, not from a name that may change meanwhile.
std::FILE* OpenRegular(const std::string& aPath, std::string* aError) {
  const int fd = open(aPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *aError = "typelib " + aPath + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    *aError = "typelib " + aPath + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    *aError = "typelib " + aPath + ": " + KindOf(info.st_mode) + ", not a regular file";
    close(fd);
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    *aError = "typelib " + aPath + ": " + std::strerror(errno);
    close(fd);
  }
  return f;
}

bool ReadTypelibFile(const std::string& aPath, tl::Typelib* aOut, std::string* aError) {
  std::FILE* f = OpenRegular(aPath, aError);
  if (!f) {
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kMaxTypelibSize) {
    bytes.insert(bytes.end(), buf, buf + n);
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || bytes.size() > kMaxTypelibSize) {
    *aError = "typelib " + aPath + (failed ? ": read error" : ": too large to be a typelib");
    return false;
  }
  std::string error;
  bool read = false;
  try {
    read = tl::ReadTypelib(bytes.data(), bytes.size(), aOut, &error);
  } catch (const std::bad_alloc&) {
    // A host skips a typelib it has no room for, and goes on.
    error = "out of memory while reading it";
  }
  if (!read) {
    *aError = "typelib " + aPath + ": " + error;
    return false;
  }
  // A host only asks whether it reads the file; so does the shell, naming the first reason.
  if (const std::optional<std::string> problem = tl::FirstProblem(*aOut)) {
    *aError = "typelib " + aPath + ": " + *problem;
    return false;
  }
  return true;
}

tl::ExpectedParam InParam(ZsKind aKind) {
  switch (aKind) {
    case ZsKind::kBoolean:
      return {tl::flags::kParamIn, 0x0A};
    case ZsKind::kString:
      return {tl::flags::kParamIn, 0x90};
    case ZsKind::kACString:
      return {tl::flags::kParamIn, 0xB8};
    case ZsKind::kVoid:
      break;
  }
  return {0, 0};
}

// The retval of a result kind: the dipper string is in + retval + dipper, the others
// out + retval (the platform compiler's mapping).
tl::ExpectedParam Retval(ZsKind aKind) {
  constexpr std::uint8_t kOutRetval = tl::flags::kParamOut | tl::flags::kParamRetval;
  switch (aKind) {
    case ZsKind::kBoolean:
      return {kOutRetval, 0x0A};
    case ZsKind::kString:
      return {kOutRetval, 0x90};
    case ZsKind::kACString:
      return {tl::flags::kParamIn | tl::flags::kParamRetval | tl::flags::kParamDipper, 0xB8};
    case ZsKind::kVoid:
      break;
  }
  return {0, 0};
}

tl::ExpectedInterface Expected(const ZsInterface& aInterface) {
  tl::ExpectedInterface e;
  e.name = aInterface.mName;
  const nsIID& iid = aInterface.mIID;
  std::uint8_t* b = e.iid.bytes.data();
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(iid.m0 >> (24 - 8 * i));
  b[4] = static_cast<std::uint8_t>(iid.m1 >> 8);
  b[5] = static_cast<std::uint8_t>(iid.m1);
  b[6] = static_cast<std::uint8_t>(iid.m2 >> 8);
  b[7] = static_cast<std::uint8_t>(iid.m2);
  std::memcpy(b + 8, iid.m3, 8);
  e.scriptable = aInterface.mScriptable;
  for (std::size_t i = 0; i < aInterface.mMethodCount; ++i) {
    const ZsMethod& m = aInterface.mMethods[i];
    tl::ExpectedMethod method{m.mName, {}};
    for (std::size_t p = 0; p < m.mParamCount; ++p) {
      method.params.push_back(InParam(m.mParams[p].mKind));
    }
    if (m.mResult != ZsKind::kVoid) {
      method.params.push_back(Retval(m.mResult));
    }
    e.methods.push_back(method);
  }
  return e;
}

bool Mentions(const tl::Typelib& aLib, const tl::ExpectedInterface& aExpected) {
  for (const auto& entry : aLib.directory) {
    if (entry.iid == aExpected.iid || entry.name == aExpected.name) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ChooseScriptInterfaces(const std::string& aComponent, const ZsInterface* const* aBuiltIn,
                            std::size_t aCount, std::vector<const ZsInterface*>* aChosen,
                            std::string* aSource, std::vector<std::string>* aSkipped,
                            std::string* aError) {
  aChosen->clear();
  std::vector<std::string> listed;
  if (!ListTypelibs(DirectoryOf(aComponent), &listed, aError)) {
    return false;
  }
  std::vector<std::string> paths;
  std::vector<tl::Typelib> libs;
  for (const std::string& path : listed) {
    tl::Typelib lib;
    std::string why;
    if (ReadTypelibFile(path, &lib, &why)) {
      paths.push_back(path);
      libs.push_back(std::move(lib));
    } else {
      aSkipped->push_back(why);
    }
  }
  if (paths.empty()) {
    aChosen->assign(aBuiltIn, aBuiltIn + aCount);
    *aSource = "built-in";
    return true;
  }
  aSource->clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    *aSource += (i ? ", " : "") + paths[i];
  }
  for (std::size_t k = 0; k < aCount; ++k) {
    const tl::ExpectedInterface expected = Expected(*aBuiltIn[k]);
    bool described = false;
    for (std::size_t i = 0; i < libs.size(); ++i) {
      if (!Mentions(libs[i], expected)) {
        continue;
      }
      const std::string difference = tl::CompareInterface(libs[i], expected);
      if (!difference.empty()) {
        *aError = "typelib " + paths[i] + " does not describe " + expected.name +
                  " as the shell's call stubs were built for it: " + difference;
        return false;
      }
      described = true;
    }
    if (!described) {
      *aError = "no typelib beside the component describes " + expected.name +
                " (read: " + *aSource + ")";
      return false;
    }
    aChosen->push_back(aBuiltIn[k]);
  }
  return true;
}

}  // namespace zjs
