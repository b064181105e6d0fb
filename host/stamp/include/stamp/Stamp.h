// Stamping: writing a key suffix into the slot of component libraries that are already built
// (sealing/KeySuffixSlot.h has the slot's layout), as files, without loading them. It serves
// `zolvane stamp` and the build's own post-link step, so that a library stamped from a suffix
// file is byte for byte the library built from it.
//
// The files: an ELF shared object of x86-64 or i386 and a PE32 DLL of i386, in which the slot
// must lie in data the loader maps read-only; and a zip bundle (.xpi), whose libraries (entries
// named *.so or *.dll) must be stored uncompressed, as scripts/xpi.sh stores them, so that a
// stamp changes their bytes and CRC-32s and nothing else of the archive. A stamped DLL gets its
// PE checksum computed again. A signed bundle (any file under META-INF/) is refused: the stamp
// would break its signature, so a bundle is signed after it is stamped.
//
// Every failure is said in words in *aWhy (what is wrong with which file), and nothing is
// written: the byte functions leave their buffer as it was on failure.
#ifndef ZOLVANE_HOST_STAMP_STAMP_H
#define ZOLVANE_HOST_STAMP_STAMP_H

#include <string>
#include <string_view>
#include <vector>

namespace zstamp {

// What one library holds, for the lines stamp and --show print.
struct LibraryState {
  std::string mName;  // "" for a library file, the entry's path inside a bundle
  bool mStamped = false;
  std::string mId;     // the key suffix id when stamped, else empty
  std::string mOldId;  // on a re-stamp, the id it carried before
};

// ---- the suffix file ----

// Reads the key suffix file aPath for the option aOption (named in the messages), under the rule
// a secret's file must keep: refused when it is owned by someone other than this user or root,
// writable by others, in a folder others can write (unless the folder is sticky and the file
// this user's), a link made by another user, or not a regular file (a FIFO or device is refused
// before it is opened, and opened without blocking); a file that is writable by its group, or
// readable by its group or others, gets a warning in *aWarnings. Its content must be exactly 45
// printable ASCII characters, optionally followed by one line feed. On success *aSuffix holds
// the 45 characters.
bool ReadSuffixFile(const std::string& aPath, const std::string& aOption, std::string* aSuffix,
                    std::vector<std::string>* aWarnings, std::string* aWhy);

// ---- bytes ----

// The state of the library or bundle in aBytes, one LibraryState per library (for a bundle in
// the order of its central directory). False for a file that is not one of the formats, has no
// slot or more than one, or a damaged slot.
bool Show(std::string_view aBytes, std::vector<LibraryState>* aStates, std::string* aWhy);

// Stamps the library or bundle in aBytes with aSuffix (45 printable characters). Refuses a slot
// already stamped unless aRestamp, and a bundle whose libraries disagree (stamped and not, or
// under different suffixes). *aStates: the libraries as stamped, with their old ids on a
// re-stamp. aBytes is unchanged on failure.
bool Stamp(std::string* aBytes, std::string_view aSuffix, bool aRestamp,
           std::vector<LibraryState>* aStates, std::string* aWhy);

// ---- files ----

// Reads the whole regular file aPath into *aBytes (refusing a FIFO or device without blocking).
bool ReadWholeFile(const std::string& aPath, std::string* aBytes, std::string* aWhy);

// Creates aPath (never an existing file, never through a link) with the permission bits aMode
// and writes aBytes to it, synced; on failure removes what it made.
bool WriteNewFile(const std::string& aPath, std::string_view aBytes, unsigned aMode,
                  std::string* aWhy);

// The permission bits of aPath (for OUT to keep IN's), or 0644 when they cannot be read.
unsigned ModeOf(const std::string& aPath);

}  // namespace zstamp

#endif  // ZOLVANE_HOST_STAMP_STAMP_H
