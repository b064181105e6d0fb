// zolvane-stamp-build: the build's post-link step, which writes the build's key suffix into the
// library it has just linked, with the stamping code of `zolvane stamp` (stamp/Stamp.h), so
// that a built library and one stamped later from the same suffix file are the same bytes.
//
//   zolvane-stamp-build --key-suffix-file FILE [--unstamped-copy COPY] LIBRARY
//
// LIBRARY is replaced by its stamped form (written beside it, then renamed over it); COPY, when
// given, first receives the library as linked (the tests stamp it and load it unstamped). A
// build tool, not installed; exit status 0, or 2 with the reason on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "stamp/Stamp.h"

int main(int argc, char** argv) {
  std::string suffixFile, copy, library;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--key-suffix-file" && i + 1 < argc) {
      suffixFile = argv[++i];
    } else if (arg == "--unstamped-copy" && i + 1 < argc) {
      copy = argv[++i];
    } else if (library.empty() && !arg.empty() && arg[0] != '-') {
      library = arg;
    } else {
      library.clear();
      break;
    }
  }
  if (suffixFile.empty() || library.empty()) {
    std::fprintf(stderr,
                 "usage: zolvane-stamp-build --key-suffix-file FILE "
                 "[--unstamped-copy COPY] LIBRARY\n");
    return 2;
  }
  std::string suffix, bytes, why;
  // Configure has warned of the file's mode already; the link stays quiet.
  std::vector<std::string> warnings;
  std::vector<zstamp::LibraryState> states;
  const unsigned mode = zstamp::ModeOf(library);
  const std::string staged = library + ".stamping";
  std::remove(staged.c_str());
  bool ok =
      zstamp::ReadSuffixFile(suffixFile, "ZOLVANE_KEY_SUFFIX_FILE", &suffix, &warnings, &why) &&
      zstamp::ReadWholeFile(library, &bytes, &why);
  if (ok && !copy.empty()) {
    std::remove(copy.c_str());
    ok = zstamp::WriteNewFile(copy, bytes, mode, &why);
  }
  ok = ok && zstamp::Stamp(&bytes, suffix, false, &states, &why) &&
       zstamp::WriteNewFile(staged, bytes, mode, &why);
  if (ok && std::rename(staged.c_str(), library.c_str()) != 0) {
    why = library + ": cannot be replaced by its stamped form";
    std::remove(staged.c_str());
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "zolvane-stamp-build: %s: %s\n", library.c_str(), why.c_str());
    return 2;
  }
  return 0;
}
