// Contracts in Batch.h.
//
// With several jobs: the calling thread reads chunks and queues them; each worker takes
// the oldest chunk nobody has taken and fills its results; one writer thread writes the
// chunks' results strictly in reading order. At most one chunk per job and kSpareChunks
// more are in flight, so a slow writer (a slow pipe) holds the reader back instead of
// letting results pile up, and a slow chunk does not leave the other jobs idle at once.
#include "Batch.h"

#include "Texts.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace zolvane_cli {

namespace {

// Chunks in flight beyond one per job: one being written, one being read, and room for the
// jobs to run ahead of a slow chunk.
constexpr std::size_t kSpareChunks = 4;
// A chunk's storage that grew past this (for a long line) is given back after use, so
// that one long line does not stay resident in every recycled chunk.
constexpr std::size_t kKeptCapacity = 4 * kChunkBytes;

class LineSource final : public ItemSource {
 public:
  explicit LineSource(int aFd) : mFd(aFd) {}

  bool Next(Chunk* aChunk, std::uint64_t* aFirst, std::string* aError) override {
    aChunk->mItems.clear();
    if (mEnd && mCarry.empty()) {
      if (!mError.empty()) {
        *aError = std::exchange(mError, std::string());
      }
      return false;
    }
    // The chunk's string is room, sized once and kept: growing it for each read would
    // clear every byte before the read fills it. Its content is the first `used` bytes.
    std::string& room = aChunk->mBytes;
    const auto makeRoom = [&room](std::size_t aUsed) {
      if (room.size() < aUsed + kChunkBytes + 1) {
        room.resize(aUsed + kChunkBytes + 1);
      }
    };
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
          mError = std::string("cannot read the input: ") + std::strerror(errno);
        }
        mEnd = true;
        break;
      }
      const std::size_t old = used;
      used += static_cast<std::size_t>(n);
      if (std::memchr(room.data() + old, '\n', static_cast<std::size_t>(n))) {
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
      const std::string_view line = WithoutCarriageReturn(rest.substr(0, lf));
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

// One chunk on its way from the reader through a worker to the writer.
struct Work {
  ItemSource::Chunk mChunk;
  std::uint64_t mFirst = 0;
  Results mResults;
  bool mDone = false;
};

void ProcessChunk(Job& aJob, const char* aKind, Work& aWork) {
  aWork.mResults.Clear();
  std::uint64_t number = aWork.mFirst;
  for (const std::string_view item : aWork.mChunk.mItems) {
    aJob.Process(item, ItemLabel{aKind, number++}, aWork.mResults);
  }
}

void Trim(std::string& aBytes) {
  if (aBytes.capacity() > kKeptCapacity) {
    std::string().swap(aBytes);
  }
}

// Writes results in order, keeps the progress line, and remembers what went wrong.
class Writer {
 public:
  Writer(int aOutFd, int aErrFd, bool aProgress, const char* aCommand, const char* aKind)
      : mOutFd(aOutFd),
        mErrFd(aErrFd),
        mProgress(aProgress),
        mCommand(aCommand),
        mKind(aKind),
        mStart(std::chrono::steady_clock::now()) {}

  // False when standard output failed; the batch must stop.
  bool Write(Work& aWork) {
    Results& results = aWork.mResults;
    mOutcome.mFailures += results.Failures();
    if (!results.Err().empty()) {
      ClearProgress();
      std::string ignored;
      WriteAll(mErrFd, results.Err(), &ignored);
    }
    std::string error;
    if (!WriteAll(mOutFd, results.Out(), &error)) {
      ClearProgress();
      Message("cannot write the output: " + error + "; stopped");
      mOutcome.mOutputFailed = true;
      return false;
    }
    mItems += aWork.mChunk.mItems.size();
    ShowProgress();
    Trim(aWork.mChunk.mBytes);
    Trim(results.Out());
    return true;
  }

  void Message(const std::string& aText) {
    ClearProgress();
    std::string line = "zolvane: " + aText + "\n";
    std::string ignored;
    WriteAll(mErrFd, line, &ignored);
  }

  void Finish() { ClearProgress(); }
  BatchOutcome& Outcome() { return mOutcome; }

 private:
  void ShowProgress() {
    if (!mProgress) {
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - mStart < std::chrono::seconds(1) ||
        (mShown && now - mLastShown < std::chrono::milliseconds(200))) {
      return;
    }
    mLastShown = now;
    mShown = true;
    const std::string line = "\rzolvane " + std::string(mCommand) + ": " + std::to_string(mItems) +
                             " " + mKind + "s done";
    std::string ignored;
    WriteAll(mErrFd, line, &ignored);
  }

  void ClearProgress() {
    if (mShown) {
      std::string ignored;
      WriteAll(mErrFd, "\r\033[K", &ignored);
      mShown = false;
    }
  }

  int mOutFd;
  int mErrFd;
  bool mProgress;
  const char* mCommand;
  const char* mKind;
  std::chrono::steady_clock::time_point mStart;
  std::chrono::steady_clock::time_point mLastShown;
  bool mShown = false;
  std::uint64_t mItems = 0;
  BatchOutcome mOutcome;
};

BatchOutcome RunOnThisThread(ItemSource& aSource, Job& aJob, Writer& aWriter) {
  Work work;
  std::string error;
  while (aSource.Next(&work.mChunk, &work.mFirst, &error)) {
    ProcessChunk(aJob, aSource.Kind(), work);
    if (!aWriter.Write(work)) {
      break;
    }
  }
  if (!error.empty()) {
    aWriter.Message(error);
    aWriter.Outcome().mInputFailed = true;
  }
  aWriter.Finish();
  return aWriter.Outcome();
}

BatchOutcome RunOnThreads(ItemSource& aSource, const std::vector<Job*>& aJobs, Writer& aWriter) {
  const std::size_t limit = aJobs.size() + kSpareChunks;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::unique_ptr<Work>> inFlight;  // reading order, oldest first
  std::deque<Work*> waiting;                   // read, not yet taken by a worker
  std::vector<std::unique_ptr<Work>> spare;
  bool readerDone = false;
  bool stop = false;

  std::vector<std::thread> workers;
  workers.reserve(aJobs.size());
  const char* kind = aSource.Kind();
  for (Job* job : aJobs) {
    workers.emplace_back([&, job] {
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        changed.wait(lock, [&] { return stop || !waiting.empty() || readerDone; });
        if (stop || waiting.empty()) {
          return;
        }
        Work* work = waiting.front();
        waiting.pop_front();
        lock.unlock();
        ProcessChunk(*job, kind, *work);
        lock.lock();
        work->mDone = true;
        changed.notify_all();
      }
    });
  }

  std::thread writer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] {
        return stop || (!inFlight.empty() && inFlight.front()->mDone) ||
               (readerDone && inFlight.empty());
      });
      if (stop || inFlight.empty()) {
        return;
      }
      std::unique_ptr<Work> work = std::move(inFlight.front());
      inFlight.pop_front();
      lock.unlock();
      const bool written = aWriter.Write(*work);
      lock.lock();
      work->mDone = false;
      spare.push_back(std::move(work));
      if (!written) {
        stop = true;
      }
      changed.notify_all();
    }
  });

  std::string error;
  for (;;) {
    std::unique_ptr<Work> work;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return stop || inFlight.size() < limit; });
      if (stop) {
        break;
      }
      if (!spare.empty()) {
        work = std::move(spare.back());
        spare.pop_back();
      }
    }
    if (!work) {
      work = std::make_unique<Work>();
    }
    if (!aSource.Next(&work->mChunk, &work->mFirst, &error)) {
      break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    waiting.push_back(work.get());
    inFlight.push_back(std::move(work));
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    readerDone = true;
    changed.notify_all();
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  writer.join();
  if (!error.empty()) {
    aWriter.Message(error);
    aWriter.Outcome().mInputFailed = true;
  }
  aWriter.Finish();
  return aWriter.Outcome();
}

}  // namespace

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

void Results::Clear() {
  mOut.clear();
  mErr.clear();
  mFailures = 0;
}

std::unique_ptr<ItemSource> LinesOf(int aFd) { return std::make_unique<LineSource>(aFd); }

std::unique_ptr<ItemSource> ArgumentsOf(std::vector<std::string> aTexts) {
  return std::make_unique<ArgumentSource>(std::move(aTexts));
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
    aBytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

BatchOutcome RunBatch(ItemSource& aSource, const std::vector<Job*>& aJobs, int aOutFd, int aErrFd,
                      bool aProgress, const char* aCommand) {
  Writer writer(aOutFd, aErrFd, aProgress, aCommand, aSource.Kind());
  if (aJobs.size() == 1) {
    return RunOnThisThread(aSource, *aJobs.front(), writer);
  }
  return RunOnThreads(aSource, aJobs, writer);
}

}  // namespace zolvane_cli
