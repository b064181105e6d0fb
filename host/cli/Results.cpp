// Contracts in Batch.h: a chunk's results, and the one way the program writes to a file
// descriptor.
#include "Batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zolvane_cli {

void Results::Report(const ItemLabel& aLabel, std::string_view aWhy) {
  ++mFailures;
  mErr += "zolvane: ";
  mErr += aLabel.mKind;
  if (aLabel.mNumber != 0) {
    mErr += ' ';
    mErr += std::to_string(aLabel.mNumber);
  }
  mErr += ": ";
  mErr += aWhy;
  mErr += '\n';
}

void Results::MarkNotOpening() {
  // Only the first mark counts. It points at the last report's LF, so this must be called right
  // after that Report.
  if (mNotOpeningEnd == std::string::npos && !mErr.empty()) {
    mNotOpeningEnd = mErr.size() - 1;
  }
}

bool Results::AddNoteToFirstNotOpening(std::string_view aNote) {
  if (mNotOpeningEnd == std::string::npos) {
    return false;
  }
  // Inserted before the LF, the note extends that line; resetting the mark makes a second call
  // return false.
  mErr.insert(mNotOpeningEnd, aNote);
  mNotOpeningEnd = std::string::npos;
  return true;
}

void Results::Hold(char* aBytes, std::size_t aLength, void (*aRelease)(void*)) {
  // Takes ownership: aRelease frees the bytes when they are replaced or cleared.
  mHeld = std::unique_ptr<char, Release>(aBytes, Release{aRelease});
  mHeldLength = aLength;
}

void Results::Clear() {
  mOut.clear();
  mErr.clear();
  mHeld.reset();
  mHeldLength = 0;
  mFailures = 0;
  mNotOpeningEnd = std::string::npos;
}

bool WriteAll(int aFd, std::string_view aBytes, std::string* aError) {
  while (!aBytes.empty()) {
    const ssize_t n = ::write(aFd, aBytes.data(), aBytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      *aError = std::strerror(errno);
      return false;
    }
    // A write may take only part: after 4 of 10 bytes, the next starts at the fifth.
    aBytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace zolvane_cli
