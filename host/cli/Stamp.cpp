// Contracts in Stamp.h.
#include "Stamp.h"

#include "Batch.h"
#include "Messages.h"
#include "stamp/Stamp.h"

#include <unistd.h>

#include <cerrno>
#include <new>

namespace zolvane_cli {

namespace {

constexpr const char* kAbout =
    "Write a deployment's key suffix into a component library or bundle built without one "
    "(scripts/xpi.sh --unstamped, -DZOLVANE_UNSTAMPED=ON), or tell what each carries (--show). "
    "IN is a libZolvaneTools.so of x86-64 or i386, a ZolvaneTools.dll, or a bundle (.xpi), "
    "whose every library is stamped and every other byte kept. OUT is a new file: stamp never "
    "writes IN and never replaces a file. The result is byte for byte the library or bundle "
    "built from the same suffix file (with the same salt and mask). Each stamped file is "
    "printed with its key suffix id, worked out from the suffix, as zolvane --version of that "
    "library prints it; the suffix itself is never printed. Nothing is loaded, so every "
    "target's library can be stamped on any machine.";

// The exit statuses listed here are the ones RunStamp returns, so a change to a status or a
// refusal there needs a change to this text.
constexpr const char* kFooter =
    "Refused, with status 2 and the reason: a file with no key suffix slot or more than one, a "
    "slot stamped already (unless --restamp, which prints the old and the new id), a bundle "
    "whose libraries disagree, a signed bundle (files under META-INF/: sign after stamping), a "
    "bundle whose libraries are compressed, and a suffix file that is not 45 printable ASCII "
    "characters (and an optional LF) or is not safely yours: owned by another user (not root), "
    "writable by others, in a folder others can write (unless sticky and the file is yours), a "
    "link made by another user, a FIFO or device. A group-writable or readable suffix file is "
    "warned of.\n\n"
    "The stamped file is as secret as the suffix file: keep it as you keep that, and back the "
    "suffix file up; without it no text sealed by the stamped libraries can be opened by a new "
    "build.\n\n"
    "Exit status: 0 done; 1 OUT or the output could not be written; 2 usage error, or a file "
    "refused.";

// Hands aStatus back unchanged, so that a caller reports and returns in one statement. A failed
// write to standard error is dropped: there is nowhere left to tell it, and the status still
// stands.
int Say(int aStatus, const std::string& aText) {
  std::string ignored;
  WriteAll(STDERR_FILENO, "zolvane stamp: " + aText + "\n", &ignored);
  return aStatus;
}

// An empty mName means aFile is itself the library; otherwise the library lies inside a bundle and
// its path follows a "!". For aFile "a.xpi" and mName "lib/x.so" with nothing stamped, the line is
// "a.xpi!lib/x.so: unstamped". The "(was ...)" part appears only when an old id was recorded.
std::string Line(const std::string& aFile, const zstamp::LibraryState& aState) {
  const std::string name = aState.mName.empty() ? aFile : aFile + "!" + aState.mName;
  if (!aState.mStamped) {
    return name + ": unstamped\n";
  }
  std::string line = name + ": key suffix id " + aState.mId;
  if (!aState.mOldId.empty()) {
    line += " (was " + aState.mOldId + ")";
  }
  return line + "\n";
}

// The lines of aStates, for aFile.
std::string Lines(const std::string& aFile, const std::vector<zstamp::LibraryState>& aStates) {
  std::string lines;
  for (const zstamp::LibraryState& state : aStates) {
    lines += Line(aFile, state);
  }
  return lines;
}

// Writes aText to standard output; aStatus, or kSomeFailed when it cannot be written.
int Print(const std::string& aText, int aStatus) {
  std::string error;
  if (!WriteAll(STDOUT_FILENO, aText, &error)) {
    return Say(kSomeFailed, "cannot write the output: " + error);
  }
  return aStatus;
}

// A refused file does not end the run: its reason goes to standard error at once, the status stays
// kUsage from then on, and the remaining files are still read. With three files of which the
// second is refused, the lines of the first and third are printed and kUsage is returned.
int Show(const std::vector<std::string>& aFiles) {
  int status = kAllDone;
  std::string out;
  for (const std::string& file : aFiles) {
    // Declared inside the loop, so that no bytes, states or reason of one file carry over to the
    // next.
    std::string bytes, why;
    std::vector<zstamp::LibraryState> states;
    if (!zstamp::ReadWholeFile(file, &bytes, &why) || !zstamp::Show(bytes, &states, &why)) {
      status = Say(kUsage, file + ": " + why);
      continue;
    }
    out += Lines(file, states);
  }
  // The lines are printed together, after every file has been read. If that write fails,
  // kSomeFailed takes the place of a kUsage gathered above.
  return Print(out, status);
}

// Needs exactly two entries in mFiles, which RunStamp checks before calling. The stamping is done
// on a copy of IN held in memory, and OUT is written last, so a refused suffix file, input or slot
// leaves no OUT behind.
int StampOne(const StampSettings& aSettings) {
  const std::string& in = aSettings.mFiles[0];
  const std::string& out = aSettings.mFiles[1];
  std::string suffix, bytes, why;
  std::vector<std::string> warnings;
  if (!zstamp::ReadSuffixFile(aSettings.mSuffixFile, "--key-suffix-file", &suffix, &warnings,
                              &why)) {
    return Say(kUsage, why);
  }
  // Warnings do not stop the stamping; the status Say returns is deliberately unused here.
  for (const std::string& warning : warnings) {
    Say(kAllDone, "warning: " + warning);
  }
  // Answers before IN is read. access follows links, so a link whose target is missing passes
  // here, as does a file created after this moment; WriteNewFile's EEXIST below covers what this
  // test cannot see.
  if (::access(out.c_str(), F_OK) == 0) {
    return Say(kUsage, out + ": exists; stamp never replaces a file (or writes through a link)");
  }
  std::vector<zstamp::LibraryState> states;
  if (!zstamp::ReadWholeFile(in, &bytes, &why)) {
    return Say(kUsage, why);
  }
  // Works on bytes in place and is given no file name, so the name of IN is put in front of its
  // reason here.
  if (!zstamp::Stamp(&bytes, suffix, aSettings.mRestamp, &states, &why)) {
    return Say(kUsage, in + ": " + why);
  }
  // OUT gets its mode from IN through ModeOf. On failure errno tells an OUT that already exists (a
  // refusal, kUsage) from a write that failed (kSomeFailed). It is read before Say runs, whose own
  // write could change it, and nothing may come between the two calls that touches errno.
  if (!zstamp::WriteNewFile(out, bytes, zstamp::ModeOf(in), &why)) {
    return Say(errno == EEXIST ? kUsage : kSomeFailed, why);
  }
  // The lines name OUT, not IN. When printing them fails the status is kSomeFailed, although OUT
  // has been written and stays.
  return Print(Lines(out, states), kAllDone);
}

}  // namespace

// CLI11 keeps references to the fields bound here and fills them while parsing, so *aSettings must
// outlive the parse. No option is marked as required or exclusive: RunStamp checks the
// combinations, since --show and stamping need different ones.
CLI::App* AddStampCommand(CLI::App& aApp, StampSettings* aSettings) {
  CLI::App* command = aApp.add_subcommand("stamp", kAbout);
  command->footer(kFooter);
  command->add_option("FILES", aSettings->mFiles, "IN and OUT; with --show, the files to read")
      ->type_name("");
  command
      ->add_option("--key-suffix-file", aSettings->mSuffixFile,
                   "The deployment's key suffix file (45 printable ASCII characters, optionally "
                   "an LF): the file the libraries are to seal under.")
      ->type_name("FILE");
  command->add_flag("--restamp", aSettings->mRestamp,
                    "Replace the key suffix of a library or bundle that carries one already; the "
                    "old and the new id are printed.");
  command->add_flag("--show", aSettings->mShow,
                    "Print one line per library: \"FILE: key suffix id <16 hex digits>\" or "
                    "\"FILE: unstamped\" (in a bundle \"BUNDLE!path/inside: ...\"); status 2 if "
                    "a file has no slot.");
  return command;
}

// Checks the combination of options first, then runs one of the two forms. Files are held whole in
// memory, so running out of it is expected for a huge input and becomes a message and kSomeFailed
// instead of ending the program.
int RunStamp(const StampSettings& aSettings) {
  try {
    if (aSettings.mShow) {
      if (!aSettings.mSuffixFile.empty() || aSettings.mRestamp || aSettings.mFiles.empty()) {
        return Say(kUsage,
                   "--show takes one or more files, and neither --key-suffix-file "
                   "nor --restamp\nusage: zolvane stamp --show FILE...");
      }
      return Show(aSettings.mFiles);
    }
    // The count must be exactly 2, because StampOne indexes mFiles[0] and mFiles[1] unchecked.
    if (aSettings.mSuffixFile.empty() || aSettings.mFiles.size() != 2) {
      return Say(kUsage,
                 "stamp needs --key-suffix-file FILE, IN and OUT\n"
                 "usage: zolvane stamp --key-suffix-file FILE [--restamp] IN OUT, or "
                 "zolvane stamp --show FILE...");
    }
    return StampOne(aSettings);
  } catch (const std::bad_alloc&) {
    return Say(kSomeFailed, "out of memory");
  }
}

}  // namespace zolvane_cli
