// The batch engine of the zolvane program: items (arguments, or lines of an input
// stream) go through one Job per thread, and the results come out in input order.
//
// Memory is bounded: the input is read in chunks of about kChunkBytes (a chunk grows
// only to hold a line longer than that), and at most one chunk per job and a few more are
// in flight between being read and being written, so a stream of any size takes a few
// hundred KiB per job beyond the program's own, and about 8 times its longest line per
// job when lines are longer than a chunk (the README gives the measurement).
//
// An item's result is the bytes it adds to standard output and the reports it adds to
// standard error; both are written in item order, whatever job made them.
#ifndef ZOLVANE_HOST_CLI_BATCH_H
#define ZOLVANE_HOST_CLI_BATCH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolvane_cli {

constexpr std::size_t kChunkBytes = 64 * 1024;
// Arguments are handed out in chunks of this many.
constexpr std::size_t kArgumentsPerChunk = 256;

// Where an item came from, for reports: "line 12", "argument 3", "standard input".
struct ItemLabel {
  const char* mKind;      // "line", "argument", or a whole-input name when mNumber is 0
  std::uint64_t mNumber;  // counted from 1; 0 for a whole input
};

// What the jobs of one chunk produce.
class Results {
 public:
  // Bytes for standard output.
  std::string& Out() { return mOut; }
  // Records a failed item: "zolvane: <label>: <why>" goes to standard error.
  void Report(const ItemLabel& aLabel, std::string_view aWhy);
  std::string& Err() { return mErr; }
  std::size_t Failures() const { return mFailures; }
  // Marks the report just made as one of a text that does not open under the key: the
  // first such report of a run gets the run's note (RunBatch's aNotOpeningNote).
  void MarkNotOpening();
  // Appends aNote to the first report marked in these results, before its line ending.
  // Returns false, changing nothing, when none is marked.
  bool AddNoteToFirstNotOpening(std::string_view aNote);
  // Bytes for standard output after Out(), left in the block their maker handed out, for a
  // result too large to copy once more (a whole file's sealed text is twice the file).
  // Takes over aBytes[0..aLength), which aRelease frees; releases any block held before.
  void Hold(char* aBytes, std::size_t aLength, void (*aRelease)(void*));
  std::string_view Held() const { return std::string_view(mHeld.get(), mHeldLength); }
  // Empties Out() and Err(), releases the held block, and counts no failures.
  void Clear();

 private:
  struct Release {
    void (*mFree)(void*);
    void operator()(char* aBytes) const { mFree(aBytes); }
  };
  std::string mOut;
  std::string mErr;
  std::unique_ptr<char, Release> mHeld{nullptr, Release{nullptr}};
  std::size_t mHeldLength = 0;
  std::size_t mFailures = 0;
  std::size_t mNotOpeningEnd = std::string::npos;  // where the first marked report's LF is
};

// The work of one command on one item. Each job is used by one thread at a time.
class Job {
 public:
  virtual ~Job() = default;
  // aItem is followed in memory by a NUL (aItem.data()[aItem.size()] == '\0'), so that a
  // job can hand it to an operation that takes a NUL-terminated text without copying it.
  // Every ItemSource below keeps that promise, and so does a std::string's content.
  virtual void Process(std::string_view aItem, const ItemLabel& aLabel, Results& aResults) = 0;
};

// A batch's items, in input order.
class ItemSource {
 public:
  virtual ~ItemSource() = default;
  // Fills *aChunk's items with the next run of items, each followed by a NUL (see Job),
  // and sets *aFirst to the number of the first. Returns false at the end (no items then). On a
  // read failure returns false and puts the reason into *aError.
  struct Chunk {
    std::string mBytes;  // storage the items point into (room: its size is not theirs)
    std::vector<std::string_view> mItems;
    // Items refused by the source itself, by index into mItems, with the reason: the batch
    // reports each and writes its empty result line instead of handing it to the job.
    std::vector<std::pair<std::size_t, std::string>> mRefused;
  };
  virtual bool Next(Chunk* aChunk, std::uint64_t* aFirst, std::string* aError) = 0;
  virtual const char* Kind() const = 0;  // "line" or "argument"
};


struct BatchOutcome {
  std::size_t mFailures = 0;      // items reported as failed
  bool mInputFailed = false;      // the input could not be read to its end (reported)
  bool mInputUnreadable = false;  // ... and not one item was read from it
  bool mOutputFailed = false;     // standard output could not be written; the batch stopped
  // Why the batch stopped before its end, when a thread could not go on: "out of memory",
  // "cannot start 8 threads: <why>". Not reported: the caller says it. Empty otherwise.
  std::string mStopped;
};

// Runs every item of aSource through aJobs (one thread per job when there are several;
// on the calling thread when there is one) and writes the results in input order to
// aOutFd and aErrFd. Read and write failures are reported on aErrFd. When aProgress is
// set and the batch takes longer than a second, a progress line is kept on aErrFd.
//
// Nothing a thread meets (memory running out, a thread that cannot start) escapes: each
// thread stops at its boundary and hands the failure to the calling thread, which stops
// the batch, joins every thread and returns it in mStopped; what was written by then is
// the results of the first items, in order.
//
// aNotOpeningNote, when not empty, is added to the first report, in output order, that a
// job marked as a text that does not open (Results::MarkNotOpening), and to no other.
BatchOutcome RunBatch(ItemSource& aSource, const std::vector<Job*>& aJobs, int aOutFd, int aErrFd,
                      bool aProgress, const char* aCommand,
                      std::string_view aNotOpeningNote = std::string_view());

// Writes all of aBytes to aFd, resuming after partial writes and interrupts. On failure
// returns false and puts the reason into *aError.
bool WriteAll(int aFd, std::string_view aBytes, std::string* aError);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_BATCH_H
