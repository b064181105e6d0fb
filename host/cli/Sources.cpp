// Contracts in Sources.h.
#include "Sources.h"

#include "Texts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zolvane_cli {

namespace {

class LineSource final : public ItemSource {
 public:
  LineSource(int aFd, std::string aName, std::size_t aMostLine,
             std::function<std::string(std::uint64_t)> aTooLong,
             std::function<void(std::uint64_t, std::uint64_t)> aPassed)
      : mFd(aFd),
        mName(std::move(aName)),
        // Two bytes past the limit are kept, so that a kept start whose last byte is a CR
        // is still too long once that CR is taken for half of a CRLF. A 32-bit string holds
        // at most about 1 GiB, less than the component's limit: there the most that fits is
        // kept, and a longer line (which could not be sealed or opened in such a process
        // anyway) is refused as too long.
        mKeep(aTooLong && aMostLine < static_cast<std::size_t>(-1) - 2
                  ? std::min(aMostLine + 2, std::string().max_size() - kChunkBytes - 1)
                  : static_cast<std::size_t>(-1)),
        mTooLong(std::move(aTooLong)),
        mPassed(std::move(aPassed)) {}

  bool Next(Chunk* aChunk, std::uint64_t* aFirst, std::string* aError) override {
    aChunk->mItems.clear();
    aChunk->mRefused.clear();
    if (mEnd && mCarry.empty()) {
      if (!mError.empty()) {
        *aError = std::exchange(mError, std::string());
      }
      return false;
    }
    // The chunk's string is room, sized once and kept: growing it for each read would
    // clear every byte before the read fills it. Its content is the first `used` bytes.
    std::string& room = aChunk->mBytes;
    const std::size_t keep = mKeep;
    const auto makeRoom = [&room, keep](std::size_t aUsed) {
      const std::size_t want = aUsed + kChunkBytes + 1;
      if (room.size() < want) {
        // A line that will be cut needs no more than its kept start and one read. The
        // string doubles its capacity as it grows (also through reserve, for any size under
        // twice the old), so once doubling would pass half of that most, the most is taken
        // at once: at most 1.5 times it is held during that one copy, not 3 times.
        const std::size_t most = keep + kChunkBytes + 1;
        if (keep != static_cast<std::size_t>(-1) && room.capacity() < want) {
          const std::size_t grown = std::max(want, 2 * room.capacity());
          room.reserve(grown > most / 2 ? std::max(most, want) : grown);
        }
        room.resize(want);
      }
    };
    // The bytes of an over-long line not kept, and its last byte (a CR there is half of a
    // CRLF, not the text's).
    std::uint64_t dropped = 0;
    char lastDropped = '\0';
    std::size_t used = mCarry.size();
    makeRoom(used);
    std::memcpy(room.data(), mCarry.data(), used);
    mCarry.clear();
    // Read until the chunk holds a whole line; a terminal or a slow pipe hands out
    // what it has, and that is processed at once rather than waited on.
    while (!mEnd) {
      makeRoom(used);
      ssize_t n;
      do {
        n = ::read(mFd, room.data() + used, kChunkBytes);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        if (n < 0) {
          const std::string why = std::strerror(errno);
          // The lines of this chunk so far are still handed out, so they count as read.
          const std::string_view held(room.data(), used);
          std::uint64_t lines =
              mNextNumber - 1 +
              static_cast<std::uint64_t>(std::count(held.begin(), held.end(), '\n'));
          lines += !held.empty() && held.back() != '\n';
          mError = lines == 0
                       ? mName + ": cannot read: " + why
                       : mName + ": cannot read past line " + std::to_string(lines) + ": " + why;
        }
        mEnd = true;
        break;
      }
      const std::size_t old = used;
      used += static_cast<std::size_t>(n);
      const char* lf =
          static_cast<const char*>(std::memchr(room.data() + old, '\n', static_cast<std::size_t>(n)));
      // Until an LF comes, room holds one line's start: past mKeep bytes the rest of it is
      // counted, not kept.
      const std::size_t lineEnd = lf ? static_cast<std::size_t>(lf - room.data()) : used;
      if (lineEnd > keep) {
        if (dropped == 0 && mPassed) {
          mPassed(mNextNumber, lineEnd);  // the cut line is the chunk's first
        }
        dropped += lineEnd - keep;
        lastDropped = room[lineEnd - 1];
        std::memmove(room.data() + keep, room.data() + lineEnd, used - lineEnd);
        used = keep + (used - lineEnd);
      }
      if (lf) {
        break;
      }
    }
    std::string_view bytes(room.data(), used);
    if (!mEnd) {
      const std::size_t end = bytes.rfind('\n') + 1;
      mCarry.assign(bytes.substr(end));
      bytes = bytes.substr(0, end);
    }
    // Each line's LF (or the CR of its CRLF) becomes its NUL, and so does the byte after
    // a last line without an LF (the room keeps one byte spare for it).
    room[bytes.size()] = '\0';
    std::string_view rest(bytes);
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      // Only an LF ends a line, so only a CR before an LF belongs to the line ending.
      const std::string_view line =
          lf == std::string_view::npos ? rest : WithoutCarriageReturn(rest.substr(0, lf));
      if (dropped != 0 && aChunk->mItems.empty()) {
        // The chunk's first line is the cut one: its length is what was kept and dropped,
        // less a CRLF's CR.
        const bool crlf = lf != std::string_view::npos && lastDropped == '\r';
        aChunk->mRefused.emplace_back(0, mTooLong(rest.substr(0, lf).size() + dropped - crlf));
      }
      aChunk->mItems.push_back(line);
      room[static_cast<std::size_t>(line.data() - room.data()) + line.size()] = '\0';
      rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }
    *aFirst = mNextNumber;
    mNextNumber += aChunk->mItems.size();
    if (aChunk->mItems.empty()) {
      return Next(aChunk, aFirst, aError);
    }
    return true;
  }

  const char* Kind() const override { return "line"; }

 private:
  int mFd;
  std::string mName;
  std::size_t mKeep;  // the most bytes of one line held; the rest is counted
  std::function<std::string(std::uint64_t)> mTooLong;
  std::function<void(std::uint64_t, std::uint64_t)> mPassed;
  std::string mCarry;  // the start of a line whose LF has not been read yet
  std::string mError;
  bool mEnd = false;
  std::uint64_t mNextNumber = 1;
};

class ArgumentSource final : public ItemSource {
 public:
  explicit ArgumentSource(std::vector<std::string> aTexts) : mTexts(std::move(aTexts)) {}

  bool Next(Chunk* aChunk, std::uint64_t* aFirst, std::string*) override {
    aChunk->mItems.clear();
    *aFirst = mNext + 1;
    for (; mNext < mTexts.size() && aChunk->mItems.size() < kArgumentsPerChunk; ++mNext) {
      aChunk->mItems.emplace_back(mTexts[mNext]);
    }
    return !aChunk->mItems.empty();
  }

  const char* Kind() const override { return "argument"; }

 private:
  std::vector<std::string> mTexts;
  std::size_t mNext = 0;
};

}  // namespace

std::unique_ptr<ItemSource> LinesOf(int aFd, std::string aName, std::size_t aMostLine,
                                    std::function<std::string(std::uint64_t)> aTooLong,
                                    std::function<void(std::uint64_t, std::uint64_t)> aPassed) {
  return std::make_unique<LineSource>(aFd, std::move(aName), aMostLine, std::move(aTooLong),
                                      std::move(aPassed));
}

std::unique_ptr<ItemSource> ArgumentsOf(std::vector<std::string> aTexts) {
  return std::make_unique<ArgumentSource>(std::move(aTexts));
}

ReadOutcome ReadAll(int aFd, std::size_t aMost, std::string* aOut, std::string* aWhy) {
  aOut->clear();
  struct stat info;
  if (::fstat(aFd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > aMost) {
      return ReadOutcome::kTooLong;
    }
    // A file's size is known: one allocation, instead of a string that doubles as it
    // grows and for a moment holds the old copy beside the new one.
    aOut->reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(aFd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      *aWhy = std::strerror(errno);
      return ReadOutcome::kFailed;
    }
    if (n == 0) {
      return ReadOutcome::kRead;
    }
    if (aOut->size() + static_cast<std::size_t>(n) > aMost) {
      return ReadOutcome::kTooLong;
    }
    aOut->append(buffer, static_cast<std::size_t>(n));
  }
}

void DropFinalLineEnding(std::string* aText) {
  if (!aText->empty() && aText->back() == '\n') {
    aText->pop_back();
    if (!aText->empty() && aText->back() == '\r') {
      aText->pop_back();
    }
  }
}

}  // namespace zolvane_cli
