// Contracts in Batch.h.
//
// With several jobs: the calling thread reads chunks and queues them; each worker takes
// the oldest chunk nobody has taken and fills its results; one writer thread writes the
// chunks' results strictly in reading order. At most one chunk per job and kSpareChunks
// more are in flight, so a slow writer (a slow pipe) holds the reader back instead of
// letting results pile up, and a slow chunk does not leave the other jobs idle at once.
//
// A thread that cannot go on ends the batch at the first item it could not finish: a
// reader failure ends the input there (the chunks read are still worked and written), a
// worker failure makes its chunk the end (earlier chunks are still written, later ones
// are not), and a writer failure ends it at once.
#include "Batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace zolvane_cli {

namespace {

// Chunks in flight beyond one per job: one being written, one being read, and room for the
// jobs to run ahead of a slow chunk.
constexpr std::size_t kSpareChunks = 4;
// A chunk's storage that grew past this (for a long line) is given back after use, so
// that one long line does not stay resident in every recycled chunk. It must stay above
// what a chunk of ordinary lines grows to, or every chunk regrows its buffers from fresh
// pages: a chunk holds up to about 2 * kChunkBytes of input (a read plus the carried start
// of a line), its sealed output is a little over twice that, and a string that doubles as
// it grows may reach twice what it holds, about 9 * kChunkBytes. Lines up to kChunkBytes
// long therefore keep their buffers; only longer ones give theirs back.
constexpr std::size_t kKeptCapacity = 16 * kChunkBytes;

// One chunk on its way from the reader through a worker to the writer.
struct Work {
  ItemSource::Chunk mChunk;
  std::uint64_t mFirst = 0;
  Results mResults;
  bool mTaken = false;   // a worker has it
  bool mDone = false;    // its results are complete, or it failed
  bool mFailed = false;  // its worker could not finish it: the batch ends before it
};

void ProcessChunk(Job& aJob, const char* aKind, Work& aWork) {
  aWork.mResults.Clear();
  std::uint64_t number = aWork.mFirst;
  auto refused = aWork.mChunk.mRefused.begin();
  const auto& items = aWork.mChunk.mItems;
  for (std::size_t i = 0; i < items.size(); ++i, ++number) {
    if (refused != aWork.mChunk.mRefused.end() && refused->first == i) {
      aWork.mResults.Report(ItemLabel{aKind, number}, refused->second);
      aWork.mResults.Out() += '\n';
      ++refused;
      continue;
    }
    aJob.Process(items[i], ItemLabel{aKind, number}, aWork.mResults);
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
  Writer(int aOutFd, int aErrFd, bool aProgress, const char* aCommand, const char* aKind,
         std::string_view aNotOpeningNote)
      : mOutFd(aOutFd),
        mErrFd(aErrFd),
        mNotOpeningNote(aNotOpeningNote),
        mProgress(aProgress),
        mCommand(aCommand),
        mKind(aKind),
        mStart(std::chrono::steady_clock::now()) {}

  // False when standard output failed; the batch must stop.
  bool Write(Work& aWork) {
    Results& results = aWork.mResults;
    mOutcome.mFailures += results.Failures();
    if (!mNotOpeningNote.empty() && results.AddNoteToFirstNotOpening(mNotOpeningNote)) {
      mNotOpeningNote = std::string_view();  // the first report alone
    }
    if (!results.Err().empty()) {
      ClearProgress();
      std::string ignored;
      WriteAll(mErrFd, results.Err(), &ignored);
    }
    std::string error;
    if (!WriteAll(mOutFd, results.Out(), &error) || !WriteAll(mOutFd, results.Held(), &error)) {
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
  std::string_view mNotOpeningNote;
  bool mProgress;
  const char* mCommand;
  const char* mKind;
  std::chrono::steady_clock::time_point mStart;
  std::chrono::steady_clock::time_point mLastShown;
  bool mShown = false;
  std::uint64_t mItems = 0;
  BatchOutcome mOutcome;
};

// What stopped a thread, in words, from within a catch block.
std::string CurrentFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unexpected failure";
  }
}

// The end of a batch, when the input was read to its end or failed.
BatchOutcome Finish(Writer& aWriter, const std::string& aError, bool aAnyRead) {
  if (!aError.empty()) {
    aWriter.Message(aError);
    aWriter.Outcome().mInputFailed = true;
    aWriter.Outcome().mInputUnreadable = !aAnyRead;
  }
  aWriter.Finish();
  return aWriter.Outcome();
}

BatchOutcome RunOnThisThread(ItemSource& aSource, Job& aJob, Writer& aWriter) {
  std::string error;
  bool anyRead = false;
  try {
    Work work;
    while (aSource.Next(&work.mChunk, &work.mFirst, &error)) {
      anyRead = true;
      ProcessChunk(aJob, aSource.Kind(), work);
      if (!aWriter.Write(work)) {
        break;
      }
    }
  } catch (...) {
    aWriter.Finish();
    aWriter.Outcome().mStopped = CurrentFailure();
    return aWriter.Outcome();
  }
  return Finish(aWriter, error, anyRead);
}

BatchOutcome RunOnThreads(ItemSource& aSource, const std::vector<Job*>& aJobs, Writer& aWriter) {
  const std::size_t limit = aJobs.size() + kSpareChunks;
  // One mutex guards the state below; it is held only to move a chunk between the queues.
  // Each party sleeps on a condition of its own and is woken only for what it waits for: a
  // chunk read wakes one worker (not all of them), a chunk done wakes the writer only when it
  // is the oldest, a chunk written wakes the reader. A failure or the end wakes everyone.
  std::mutex mutex;
  std::condition_variable chunkRead;     // workers: a chunk waiting, the end, or a halt
  std::condition_variable oldestDone;    // the writer: the oldest chunk done, the end, a halt
  std::condition_variable slotFree;      // the reader: room in flight, or a halt
  const auto wakeAll = [&] {
    chunkRead.notify_all();
    oldestDone.notify_all();
    slotFree.notify_all();
  };
  std::deque<std::unique_ptr<Work>> inFlight;  // reading order, oldest first
  std::deque<Work*> waiting;                   // read, not yet taken by a worker
  std::vector<std::unique_ptr<Work>> spare;
  bool readerDone = false;
  bool halt = false;    // a chunk failed: nothing more is read or taken
  bool stop = false;    // the writer is done: every thread ends now
  std::string stopped;  // the first failure of any thread

  // Under the lock.
  const auto record = [&](std::string aWhy) {
    if (stopped.empty()) {
      stopped = std::move(aWhy);
    }
    wakeAll();
  };

  const char* kind = aSource.Kind();
  const auto work = [&](Job* aJob) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      chunkRead.wait(lock, [&] { return stop || halt || !waiting.empty() || readerDone; });
      if (stop || halt || waiting.empty()) {
        return;
      }
      Work* next = waiting.front();
      waiting.pop_front();
      next->mTaken = true;
      lock.unlock();
      std::string why;
      try {
        ProcessChunk(*aJob, kind, *next);
      } catch (...) {
        why = CurrentFailure();
      }
      lock.lock();
      if (!why.empty()) {
        next->mFailed = true;
        halt = true;
        record(std::move(why));
      }
      next->mDone = true;
      if (next == inFlight.front().get()) {
        oldestDone.notify_one();
      }
    }
  };
  const auto write = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    try {
      for (;;) {
        // After a halt, a chunk no worker took will never be done: the batch ends there.
        oldestDone.wait(lock, [&] {
          return stop ||
                 (!inFlight.empty() &&
                  (inFlight.front()->mDone || (halt && !inFlight.front()->mTaken))) ||
                 (readerDone && inFlight.empty());
        });
        if (inFlight.empty() || !inFlight.front()->mDone || inFlight.front()->mFailed) {
          break;
        }
        std::unique_ptr<Work> next = std::move(inFlight.front());
        inFlight.pop_front();
        lock.unlock();
        const bool written = aWriter.Write(*next);
        lock.lock();
        next->mDone = next->mTaken = false;
        spare.push_back(std::move(next));
        if (!written) {
          break;
        }
        slotFree.notify_one();
      }
    } catch (...) {
      if (!lock.owns_lock()) {
        lock.lock();
      }
      record(CurrentFailure());
    }
    stop = true;
    wakeAll();
  };

  std::vector<std::thread> threads;
  std::string error;
  bool anyRead = false;
  try {
    threads.reserve(aJobs.size() + 1);
    try {
      for (Job* job : aJobs) {
        threads.emplace_back(work, job);
      }
      threads.emplace_back(write);
    } catch (const std::system_error& e) {
      throw std::runtime_error("cannot start " + std::to_string(aJobs.size() + 1) +
                               " threads (one per job and a writer): " + e.code().message() +
                               "; a smaller -j may do");
    }
    for (;;) {
      std::unique_ptr<Work> next;
      {
        std::unique_lock<std::mutex> lock(mutex);
        slotFree.wait(lock, [&] { return stop || halt || inFlight.size() < limit; });
        if (stop || halt) {
          break;
        }
        if (!spare.empty()) {
          next = std::move(spare.back());
          spare.pop_back();
        }
      }
      if (!next) {
        next = std::make_unique<Work>();
      }
      if (!aSource.Next(&next->mChunk, &next->mFirst, &error)) {
        break;
      }
      anyRead = true;
      std::lock_guard<std::mutex> lock(mutex);
      waiting.push_back(next.get());
      inFlight.push_back(std::move(next));
      chunkRead.notify_one();
    }
  } catch (...) {
    // The input ends here: what was read is still worked and written.
    std::string why = CurrentFailure();
    std::lock_guard<std::mutex> lock(mutex);
    record(std::move(why));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    readerDone = true;
    wakeAll();
  }
  if (threads.size() <= aJobs.size()) {
    // The writer did not start: the workers still run out of work and end.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    wakeAll();
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (!stopped.empty()) {
    aWriter.Finish();
    aWriter.Outcome().mStopped = stopped;
    return aWriter.Outcome();
  }
  return Finish(aWriter, error, anyRead);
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

void Results::MarkNotOpening() {
  if (mNotOpeningEnd == std::string::npos && !mErr.empty()) {
    mNotOpeningEnd = mErr.size() - 1;
  }
}

bool Results::AddNoteToFirstNotOpening(std::string_view aNote) {
  if (mNotOpeningEnd == std::string::npos) {
    return false;
  }
  mErr.insert(mNotOpeningEnd, aNote);
  mNotOpeningEnd = std::string::npos;
  return true;
}

void Results::Hold(char* aBytes, std::size_t aLength, void (*aRelease)(void*)) {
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
    aBytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

BatchOutcome RunBatch(ItemSource& aSource, const std::vector<Job*>& aJobs, int aOutFd, int aErrFd,
                      bool aProgress, const char* aCommand, std::string_view aNotOpeningNote) {
  Writer writer(aOutFd, aErrFd, aProgress, aCommand, aSource.Kind(), aNotOpeningNote);
  if (aJobs.size() == 1) {
    return RunOnThisThread(aSource, *aJobs.front(), writer);
  }
  return RunOnThreads(aSource, aJobs, writer);
}

}  // namespace zolvane_cli
