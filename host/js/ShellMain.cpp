// The command line of zolvane-js, a script shell for the ZolvaneTools component on
// SpiderMonkey 102 (ShellMain.h).
//
//   zolvane-js [--component PATH] [-U] [--strict-bytes] [--max-heap SIZE]
//              [-f FILE]... [-e CODE]... [-i] [FILE [ARG...]]
//
// -f and -e run in the order given; then FILE ("-" is standard input) with `arguments`
// holding the ARGs. With none of them, or with -i, standard input is read: line by line
// with the prompt "js> " when it is a terminal, else as one script. The exit statuses
// are listed in kUsage (and in Shell.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Shell.h"
#include "ShellMain.h"

namespace {

const char kUsage[] =
    "usage: zolvane-js [--component PATH] [-U] [--strict-bytes] [--max-heap SIZE]\n"
    "                  [-f FILE]... [-e CODE]... [-i] [FILE [ARG...]]\n"
    "\n"
    "  --component PATH  the component library, or a folder holding libZolvaneTools.so\n"
    "                    (default: the one this program was built with)\n"
    "  -U                sources are UTF-8 and print writes UTF-8 (default: bytes, one\n"
    "                    character per byte, as zolvane reads and writes texts)\n"
    "  --strict-bytes    a character above U+00FF in a text argument of a method is a\n"
    "                    TypeError (default: its low byte is passed, as the host's bridge\n"
    "                    does, with a warning once per method and argument)\n"
    "  --max-heap SIZE   the most the JavaScript heap may take: bytes, or with a K, M or G\n"
    "                    suffix (powers of 1024), at most 4G (default: the smaller of half\n"
    "                    the physical memory and the address-space limit, at most 4G)\n"
    "  -f FILE           run FILE (in order with the other -f and -e)\n"
    "  -e CODE           run CODE\n"
    "  -i                read and run standard input afterwards (interactively on a terminal)\n"
    "  FILE [ARG...]     run FILE (\"-\": standard input) with `arguments` = the ARGs\n"
    "  -h, --help        show this text\n"
    "\n"
    "Globals: Components, Cc, Ci, Cr, print, dump, quit, load, gc, environment, arguments.\n"
    "Typelibs: the regular files named *.xpt beside the component; one a 1.9 host would not\n"
    "read (or a FIFO, a device, a folder) is named and skipped.\n"
    "\n"
    "Exit status:\n"
    "  0  normal end (or quit() / quit(0)); N: the status given to quit(N), 0 to 127 (another\n"
    "     is an error)\n"
    "  1  the JavaScript engine could not start\n"
    "  2  usage error\n"
    "  3  an uncaught exception, a syntax error, an uncatchable stop, out of memory, or an\n"
    "     output that cannot be written\n"
    "  4  a script file that cannot be read or is over 64 MiB (the remaining options still\n"
    "     run)\n"
    "  5  the component could not be loaded or created, or a typelib beside it does not\n"
    "     describe the interface the shell was built for\n"
    "A failing -e, -f or FILE is reported and the rest still runs. When several failures\n"
    "happen, the first one's status is the exit status, also when a later quit(N) ends the\n"
    "run.\n";

struct Step {
  bool mIsFile;
  std::string mText;
};

struct Options {
  std::string mComponent;
  zjs::TextModel mText = zjs::TextModel::kBytes;
  bool mStrictBytes = false;
  std::vector<Step> mSteps;
  bool mInteractive = false;
  bool mHaveScript = false;
  std::string mScript;
  std::vector<std::string> mArguments;
  std::uint64_t mMaxHeap = 0;  // 0: as the machine can give
};

// "512M", "4G", "1048576": bytes with an optional K, M or G (powers of 1024); 0 when the
// text is none of these or the size is 0 or over the engine's most.
std::uint64_t ParseSize(const std::string& aText) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < aText.size() && aText[digits] >= '0' && aText[digits] <= '9') {
    value = value * 10 + static_cast<unsigned>(aText[digits] - '0');
    if (value > zjs::kLargestHeapBytes + 1) {
      return 0;
    }
    ++digits;
  }
  if (digits == 0 || aText.size() > digits + 1) {
    return 0;
  }
  int shift = 0;
  if (aText.size() == digits + 1) {
    switch (aText[digits]) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        return 0;
    }
  }
  if (value > ((zjs::kLargestHeapBytes + 1) >> shift)) {
    return 0;
  }
  value <<= shift;
  // 4G is the engine's most: one byte less, as the engine counts in 32 bits.
  return std::min<std::uint64_t>(value, zjs::kLargestHeapBytes);
}

// Standard output, flushed; false (after saying so) when it could not be written.
bool WriteOut(const char* aText) {
  if (std::fputs(aText, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "zolvane-js: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

int Usage(const char* aProblem) {
  if (aProblem) {
    std::fprintf(stderr, "zolvane-js: %s\n", aProblem);
  }
  std::fputs(kUsage, stderr);
  return zjs::kExitUsage;
}

// The library this program was built with, by its place relative to the program.
std::string DefaultComponent(const char* aRelative) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return aRelative;
  }
  std::string path(self, static_cast<std::size_t>(length));
  path.erase(path.rfind('/') + 1);
  return path + aRelative;
}

// 0 when parsed; otherwise the exit status (help: 0 through *aDone).
int Parse(int aArgc, char** aArgv, const char* aRelative, Options* aOptions, bool* aDone) {
  *aDone = false;
  for (int i = 1; i < aArgc; ++i) {
    const std::string arg = aArgv[i];
    // The value of an option that takes one: the next argument.
    auto value = [&](std::string* aOut) {
      if (i + 1 >= aArgc) {
        return false;
      }
      *aOut = aArgv[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      *aDone = true;
      return WriteOut(kUsage) ? zjs::kExitOk : zjs::kExitScriptError;
    }
    if (arg == "--component") {
      if (!value(&aOptions->mComponent)) {
        return Usage("--component needs a PATH");
      }
    } else if (arg.rfind("--component=", 0) == 0) {
      aOptions->mComponent = arg.substr(std::strlen("--component="));
    } else if (arg == "--max-heap" || arg.rfind("--max-heap=", 0) == 0) {
      std::string size;
      if (arg != "--max-heap") {
        size = arg.substr(std::strlen("--max-heap="));
      } else if (!value(&size)) {
        return Usage("--max-heap needs a SIZE");
      }
      aOptions->mMaxHeap = ParseSize(size);
      if (aOptions->mMaxHeap == 0) {
        return Usage(("--max-heap " + size +
                      ": not a size from 1 byte to 4G (bytes, or with a K, M or G suffix)")
                         .c_str());
      }
    } else if (arg == "-f" || arg == "-e") {
      Step step{arg == "-f", std::string()};
      if (!value(&step.mText)) {
        return Usage(arg == "-f" ? "-f needs a FILE" : "-e needs CODE");
      }
      aOptions->mSteps.push_back(step);
    } else if (arg == "-U") {
      aOptions->mText = zjs::TextModel::kUtf8;
    } else if (arg == "--strict-bytes") {
      aOptions->mStrictBytes = true;
    } else if (arg == "-i") {
      aOptions->mInteractive = true;
    } else if (arg == "--") {
      if (i + 1 < aArgc) {
        aOptions->mHaveScript = true;
        aOptions->mScript = aArgv[i + 1];
        aOptions->mArguments.assign(aArgv + i + 2, aArgv + aArgc);
      }
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      aOptions->mHaveScript = true;
      aOptions->mScript = arg;
      aOptions->mArguments.assign(aArgv + i + 1, aArgv + aArgc);
      break;
    }
  }
  if (aOptions->mComponent.empty()) {
    aOptions->mComponent = DefaultComponent(aRelative);
  }
  // A folder stands for the component library in it, as for zolvane.
  struct stat info {};
  if (stat(aOptions->mComponent.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::string& path = aOptions->mComponent;
    path += (path.back() == '/' ? "" : "/");
    path += "libZolvaneTools.so";
  }
  return zjs::kExitOk;
}

}  // namespace

namespace {

int Run(int argc, char** argv, const char* aComponentRelative, void (*aAfterStart)(zjs::Shell&)) {
  Options options;
  bool done = false;
  const int parsed = Parse(argc, argv, aComponentRelative, &options, &done);
  if (parsed != zjs::kExitOk || done) {
    return parsed;
  }

  zjs::Shell shell;
  const int started =
      shell.Start(options.mComponent, options.mArguments, options.mText, options.mStrictBytes,
                  options.mMaxHeap);
  if (started != zjs::kExitOk) {
    return started;
  }
  if (aAfterStart) {
    aAfterStart(shell);
  }
  bool going = true;
  for (const Step& step : options.mSteps) {
    going = step.mIsFile ? shell.RunFile(step.mText) : shell.RunCode(step.mText, "-e");
    if (!going) {
      break;
    }
  }
  if (going && options.mHaveScript) {
    going = shell.RunFile(options.mScript);
  }
  if (going && (options.mInteractive || (options.mSteps.empty() && !options.mHaveScript))) {
    going = shell.RunInteractive();
  }
  if (going) {
    shell.Finish();
  }
  const int status = shell.Status();
  shell.Stop();
  return status;
}

}  // namespace

int zjs::ShellMain(int argc, char** argv, const char* aComponentRelative,
                   void (*aAfterStart)(Shell&)) {
  // The natives catch their own; this is for the shell's own steps between scripts (a
  // source read whole, an interactive unit gathered).
  try {
    return Run(argc, argv, aComponentRelative, aAfterStart);
  } catch (const std::bad_alloc&) {
    std::fputs("zolvane-js: out of memory\n", stderr);
    return zjs::kExitScriptError;
  }
}
