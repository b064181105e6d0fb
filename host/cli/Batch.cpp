// Contracts in Batch.h.
//
// With several jobs: each worker reads its own next chunk (one worker at a time, so chunks
// keep the input's order), fills its results, writes whatever is done at the head of the
// queue, oldest first, if no other worker is writing, and goes back for the next. There is
// no reader thread and no writer thread: a worker that needs input reads it at once into a
// buffer it is about to work on, and the worker that finishes the oldest chunk writes it,
// instead of waking another thread for each and waiting for it (measured: 20,000 lines of
// 4 KiB on 4 cores, -j4 was 2.2 times -j1 with a reader and a writer thread, whose every
// hand-over was a wake-up, 2.5 times with the workers reading, 3.3 times with them writing too;
// the read itself, the kernel's copy of each chunk, is the serial share left).
// At most one chunk per job and kSpareChunks more are in flight, so a slow output (a slow
// pipe) holds the reading back instead of letting results pile up, and a slow chunk does
// not leave the other jobs idle at once.
//
// A thread that cannot go on ends the batch at the first item it could not finish: a
// reader failure ends the input there (the chunks read are still worked and written), a
// worker failure makes its chunk the end (earlier chunks are still written, later ones
// are not), and a writer failure ends it at once.
#include "Batch.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// How long a worker that wants input waits awake for another worker's read to end before it
// sleeps: a read of a chunk takes some microseconds, and waking a sleeping thread as long
// again or (on a virtual machine) several times that.
constexpr std::chrono::microseconds kReadSpin(200);

// The cores this process may run on (at least 1).
std::size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// A hint to the processor that this thread is waiting in a loop.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// One chunk on its way from a worker's read through its work to the writer.
struct Work {
  ItemSource::Chunk mChunk;
  std::uint64_t mFirst = 0;
  Results mResults;
  bool mTaken = false;   // a worker has it
  bool mDone = false;    // its results are complete, or it failed
  bool mFailed = false;  // its worker could not finish it: the batch ends before it
  std::size_t mWorker = 0;  // the worker that last read into it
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
  // One mutex guards the state below; it is held only to move a chunk between the queues,
  // never while reading, working or writing. A worker sleeps only for the input to be free
  // and room in flight (or the end, or a halt); a failure or the end wakes everyone.
  std::mutex mutex;
  std::condition_variable readable;  // workers: input free and room in flight, end, or halt
  std::condition_variable ended;     // workers beyond the cores: the end, or a halt
  const auto wakeAll = [&] {
    readable.notify_all();
    ended.notify_all();
  };
  std::deque<std::unique_ptr<Work>> inFlight;  // reading order, oldest first
  // Chunks written and free again, by the worker that read into them last: a worker reads
  // into its own, whose bytes are still in its core's cache, rather than into one another
  // core worked on (measured: 4 KiB lines, -j4 on 4 cores, 47.3 against 48.3 ms).
  std::vector<std::vector<std::unique_ptr<Work>>> spare(aJobs.size());
  bool started = false;      // every thread has started: the batch may begin
  bool reading = false;      // a worker is reading the next chunk
  bool writing = false;      // a worker is writing the chunks done at the head
  bool readerDone = false;   // the input has ended (or failed)
  bool anyRead = false;
  std::string error;         // the input's failure, read under `reading`
  bool halt = false;    // a chunk failed: nothing more is read
  bool stop = false;    // the output is done (or failed, or a chunk did): every thread ends
  std::string stopped;  // the first failure of any thread

  // Under the lock.
  const auto record = [&](std::string aWhy) {
    if (stopped.empty()) {
      stopped = std::move(aWhy);
    }
    wakeAll();
  };

  // Mirrors `reading` for the short spin below; written under the lock.
  std::atomic<bool> busy{false};
  // Workers beyond the cores this process may use only wait for the end: more workers than
  // cores cannot work faster, and each would take turns on a core with one that works
  // (measured: -j8 on 4 cores was 1.16 to 1.22 times -j4 with all eight working). So every
  // worker that works has a core, and may spin for a short read rather than sleep.
  const std::size_t working = std::min(aJobs.size(), UsableCores());
  const char* kind = aSource.Kind();
  const auto work = [&](Job* aJob, std::size_t aWorker) {
    std::unique_lock<std::mutex> lock(mutex);
    if (aWorker >= working) {
      // On a condition of their own, so that no wake-up meant for a working one is theirs.
      ended.wait(lock, [&] { return stop || halt || readerDone; });
      return;
    }
    for (;;) {
      if (started && reading && !stop && !halt && !readerDone && inFlight.size() < limit) {
        // Another worker is reading, which takes about as long as a thread takes to wake
        // from sleep: wait for it awake, for a bounded time, before sleeping on the condition.
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kReadSpin;
        while (busy.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < until) {
          CpuRelax();
        }
        lock.lock();
      }
      readable.wait(lock, [&] {
        return stop || halt || readerDone || (started && !reading && inFlight.size() < limit);
      });
      if (stop || halt || readerDone) {
        return;
      }
      reading = true;
      busy.store(true, std::memory_order_relaxed);
      std::unique_ptr<Work> next;
      for (std::size_t k = 0; k < spare.size() && !next; ++k) {
        auto& pool = spare[(aWorker + k) % spare.size()];
        if (!pool.empty()) {
          next = std::move(pool.back());
          pool.pop_back();
        }
      }
      lock.unlock();
      // Only the worker that set `reading` reads, so the source and `error` are its alone.
      bool read = false;
      std::string why;
      try {
        if (!next) {
          next = std::make_unique<Work>();
        }
        read = aSource.Next(&next->mChunk, &next->mFirst, &error);
      } catch (...) {
        // The input ends here: what was read is still worked and written.
        why = CurrentFailure();
      }
      lock.lock();
      reading = false;
      busy.store(false, std::memory_order_release);
      if (!why.empty()) {
        record(std::move(why));
      }
      if (!read) {
        readerDone = true;
        if (next) {
          spare[aWorker].push_back(std::move(next));
        }
        wakeAll();
        return;
      }
      anyRead = true;
      Work* mine = next.get();
      mine->mTaken = true;
      mine->mWorker = aWorker;
      inFlight.push_back(std::move(next));
      readable.notify_one();  // the input is free for the next worker
      lock.unlock();
      try {
        ProcessChunk(*aJob, kind, *mine);
      } catch (...) {
        why = CurrentFailure();
      }
      lock.lock();
      if (!why.empty()) {
        mine->mFailed = true;
        halt = true;
        record(std::move(why));
      }
      mine->mDone = true;
      if (writing) {
        continue;  // the worker writing reaches this chunk in its turn
      }
      // Write what is done at the head, oldest first, as far as it goes; the batch ends at
      // the first chunk that failed (every chunk in flight has its worker, so it comes done).
      writing = true;
      try {
        while (!stop && !inFlight.empty() && inFlight.front()->mDone) {
          if (inFlight.front()->mFailed) {
            stop = true;
            break;
          }
          std::unique_ptr<Work> done = std::move(inFlight.front());
          inFlight.pop_front();
          lock.unlock();
          const bool written = aWriter.Write(*done);
          lock.lock();
          done->mDone = done->mTaken = false;
          spare[done->mWorker].push_back(std::move(done));
          if (!written) {
            stop = true;
            break;
          }
          readable.notify_one();  // room in flight
        }
      } catch (...) {
        if (!lock.owns_lock()) {
          lock.lock();
        }
        record(CurrentFailure());
        stop = true;
      }
      writing = false;
      if (stop) {
        wakeAll();
      }
    }
  };

  std::vector<std::thread> threads;
  try {
    threads.reserve(aJobs.size());
    for (std::size_t k = 0; k < aJobs.size(); ++k) {
      threads.emplace_back(work, aJobs[k], k);
    }
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
    wakeAll();
  } catch (const std::system_error& e) {
    // Nothing has been read: the threads that started end at once.
    std::lock_guard<std::mutex> lock(mutex);
    record("cannot start " + std::to_string(aJobs.size()) + " threads (one per job): " +
           e.code().message() + "; a smaller -j may do");
    stop = true;
    wakeAll();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex);
    record(CurrentFailure());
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

BatchOutcome RunBatch(ItemSource& aSource, const std::vector<Job*>& aJobs, int aOutFd, int aErrFd,
                      bool aProgress, const char* aCommand, std::string_view aNotOpeningNote) {
  Writer writer(aOutFd, aErrFd, aProgress, aCommand, aSource.Kind(), aNotOpeningNote);
  if (aJobs.size() == 1) {
    return RunOnThisThread(aSource, *aJobs.front(), writer);
  }
  return RunOnThreads(aSource, aJobs, writer);
}

}  // namespace zolvane_cli
