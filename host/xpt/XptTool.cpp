// zolvane-xpt: reads type library files (.xpt) as a 1.9-era host reads them.
//
//   zolvane-xpt dump FILE...   prints each typelib for a person: header, annotations,
//                              directory (IIDs, resolution), each interface's methods
//                              with flags and types, its constants
//   zolvane-xpt check FILE...  validates each against what a 1.9.2 host reads, printing
//                              "FILE: ok: ..." or one line per problem (the first
//                              kShownProblems, then how many more of each kind)
//
// Exit statuses are in kUsageText. Every file is processed (until an output cannot be
// written); the status is the highest one a file gave. The dump is written as it is made,
// in bounded memory whatever its size. A closed output pipe ends the program by SIGPIPE,
// quietly, as other filters end; any other failed write is a message and status 3.
#include "ZolvaneTypelib.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum ExitStatus { kOk = 0, kNotReadable = 1, kUsage = 2, kIoError = 2, kNoRoom = 3 };

// No typelib comes near this; it keeps a mistaken path from being read into memory whole.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

const char kUsageText[] =
    "usage: zolvane-xpt dump FILE...\n"
    "       zolvane-xpt check FILE...\n"
    "\n"
    "dump prints a type library (.xpt) for a person: its header, annotations, directory\n"
    "and every described interface's methods and constants. check validates it against\n"
    "what a 1.9.2 host reads, printing \"FILE: ok: ...\" or its problems on standard error\n"
    "(the first 100, then how many more of each kind). Names longer than 256 bytes as\n"
    "shown are cut, with their length.\n"
    "\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status:\n"
    "  0  every file read (and, for check, passed)\n"
    "  1  a file is not a typelib a 1.9 host reads (malformed, truncated, version 2.0\n"
    "     or later, or a check problem)\n"
    "  2  usage error, or a file that cannot be read\n"
    "  3  out of memory, or an output that cannot be written (a closed pipe instead\n"
    "     ends the program quietly, by SIGPIPE)\n"
    "Every file is processed; the status is the highest a file gave.\n";

// The output failed: say so once (the message itself may fail; the status still tells).
bool gOutputFailed = false;

void OutputFailed() {
  if (!gOutputFailed) {
    gOutputFailed = true;
    std::fprintf(stderr, "zolvane-xpt: cannot write the output: %s\n", std::strerror(errno));
  }
}

bool Write(std::string_view aText) {
  if (gOutputFailed) {
    return false;
  }
  if (std::fwrite(aText.data(), 1, aText.size(), stdout) != aText.size()) {
    OutputFailed();
    return false;
  }
  return true;
}

bool WritePiece(void*, std::string_view aPiece) { return Write(aPiece); }

void Fail(const std::string& aPath, const std::string& aMessage) {
  std::fprintf(stderr, "zolvane-xpt: %s: %s\n", aPath.c_str(), aMessage.c_str());
}

// Reads the whole file; on failure reports it and returns false.
bool ReadFile(const std::string& aPath, std::vector<std::uint8_t>* aOut) {
  std::FILE* f = std::fopen(aPath.c_str(), "rb");
  if (!f) {
    Fail(aPath, std::string("cannot be read: ") + std::strerror(errno));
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
        Fail(aPath, std::string("cannot be read: ") + std::strerror(errno));
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  return ok;
}

// "and 8224 more problems not shown: 8000 unknown param flags, 224 unknown method flags".
std::string NotShownText(const zolvane::typelib::CheckReport& aReport) {
  using namespace zolvane::typelib;
  std::string out =
      "and " + std::to_string(aReport.total - aReport.shown.size()) + " more problems not shown:";
  const char* separator = " ";
  for (std::size_t k = 0; k < kProblemKinds; ++k) {
    if (aReport.notShown[k]) {
      out += separator + std::to_string(aReport.notShown[k]) + " " +
             ProblemKindText(static_cast<ProblemKind>(k));
      separator = ", ";
    }
  }
  return out;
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
  bytes = std::vector<std::uint8_t>();  // the decoded typelib keeps nothing of them
  if (aDump) {
    if (!Write("file: " + aPath + "\n") || !WriteTypelib(lib, &WritePiece, nullptr)) {
      return kNoRoom;
    }
    if (!lib.readable) {
      Fail(aPath, FirstProblem(lib).value_or("unreadable"));
      return kNotReadable;
    }
    return kOk;
  }
  const CheckReport report = CheckTypelib(lib, kShownProblems);
  if (!report.Sound()) {
    for (const auto& p : report.shown) {
      Fail(aPath, p);
    }
    if (report.total > report.shown.size()) {
      Fail(aPath, NotShownText(report));
    }
    return kNotReadable;
  }
  std::size_t resolved = 0;
  for (const auto& e : lib.directory) {
    resolved += e.descriptor ? 1u : 0u;
  }
  return Write(aPath + ": ok: typelib version " + std::to_string(lib.majorVersion) + "." +
               std::to_string(lib.minorVersion) + ", " + std::to_string(lib.directory.size()) +
               " interfaces (" + std::to_string(resolved) + " described here)\n")
             ? kOk
             : kNoRoom;
}

// What is left in the buffers goes out; a write error at the end counts as any other.
int Finish(int aStatus) {
  if (std::fflush(stdout) != 0 && !gOutputFailed) {
    OutputFailed();
  }
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) {
    gOutputFailed = true;  // nothing is left to say it on
  }
  return gOutputFailed && aStatus < kNoRoom ? kNoRoom : aStatus;
}

int Run(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Write(kUsageText);
    return kOk;
  }
  if (argc < 3 || (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  bool dump = std::strcmp(argv[1], "dump") == 0;
  int status = kOk;
  for (int i = 2; i < argc && !gOutputFailed; ++i) {
    if (dump && i > 2 && !Write("\n")) {
      break;
    }
    int s;
    try {
      s = Process(dump, argv[i]);
    } catch (const std::bad_alloc&) {
      Fail(argv[i], "out of memory");
      s = kNoRoom;
    }
    status = s > status ? s : status;
  }
  return gOutputFailed && status < kNoRoom ? kNoRoom : status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe ends the program as it ends other filters, even when the caller ignored
  // the signal.
  std::signal(SIGPIPE, SIG_DFL);
  return Finish(Run(argc, argv));
}
