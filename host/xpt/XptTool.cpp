// zolvane-xpt: reads type library files (.xpt) as a 1.9-era host reads them.
//
//   zolvane-xpt dump FILE...   prints each typelib for a person: header, annotations,
//                              directory (IIDs, resolution), each interface's methods
//                              with flags and types, its constants
//   zolvane-xpt check FILE...  validates each against what a 1.9.2 host reads, printing
//                              "FILE: ok: ..." or one line per problem
//
// Exit status: 0 every file read (and, for check, passed); 1 a file is not a typelib a
// 1.9 host reads (malformed, truncated, version 2.0 or later, or a check problem);
// 2 a file could not be read; 64 usage. Every file is processed; the status is the worst.
#include "ZolvaneTypelib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum ExitStatus { kOk = 0, kNotReadable = 1, kIoError = 2, kUsage = 64 };

// No typelib comes near this; it keeps a mistaken path from being read into memory whole.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

const char kUsageText[] =
    "usage: zolvane-xpt dump FILE...\n"
    "       zolvane-xpt check FILE...\n"
    "dump prints a type library (.xpt) for a person; check validates it against what a\n"
    "1.9.2 host reads. Exit status: 0 ok, 1 not a typelib a 1.9 host reads, 2 unreadable\n"
    "file, 64 usage.\n";

void Fail(const std::string& aPath, const std::string& aMessage) {
  std::fprintf(stderr, "zolvane-xpt: %s: %s\n", aPath.c_str(), aMessage.c_str());
}

// Reads the whole file; on failure reports it and returns false.
bool ReadFile(const std::string& aPath, std::vector<std::uint8_t>* aOut) {
  std::FILE* f = std::fopen(aPath.c_str(), "rb");
  if (!f) {
    Fail(aPath, std::strerror(errno));
    return false;
  }
  std::uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    aOut->insert(aOut->end(), buf, buf + n);
    if (aOut->size() > kMaxFileSize) {
      Fail(aPath, "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB: not a typelib");
      ok = false;
      break;
    }
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        Fail(aPath, "read error");
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  return ok;
}

int Process(bool aDump, const std::string& aPath) {
  using namespace zolvane::typelib;
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(aPath, &bytes)) {
    return kIoError;
  }
  Typelib lib;
  std::string error;
  if (!ReadTypelib(bytes.data(), bytes.size(), &lib, &error)) {
    Fail(aPath, error);
    return kNotReadable;
  }
  std::vector<std::string> problems = CheckTypelib(lib);
  if (aDump) {
    std::printf("file: %s\n%s", aPath.c_str(), FormatTypelib(lib).c_str());
    if (!lib.readable) {
      Fail(aPath, problems.front());
      return kNotReadable;
    }
    return kOk;
  }
  if (!problems.empty()) {
    for (const auto& p : problems) {
      Fail(aPath, p);
    }
    return kNotReadable;
  }
  std::size_t resolved = 0;
  for (const auto& e : lib.directory) {
    resolved += e.descriptor ? 1u : 0u;
  }
  std::printf("%s: ok: typelib version %u.%u, %zu interfaces (%zu described here)\n", aPath.c_str(),
              lib.majorVersion, lib.minorVersion, lib.directory.size(), resolved);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  if (argc < 3 || (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  bool dump = std::strcmp(argv[1], "dump") == 0;
  int status = kOk;
  for (int i = 2; i < argc; ++i) {
    if (dump && i > 2) {
      std::fputs("\n", stdout);
    }
    int s = Process(dump, argv[i]);
    // An unreadable file outranks a refused one.
    if (s == kIoError || (s == kNotReadable && status == kOk)) {
      status = s;
    }
  }
  return status;
}
