// The script shell's job queue: promise reactions and the steps of async functions, queued
// by the engine and run by the shell when a script, an -e text, a REPL entry or the whole
// command line is done (the order a shell of this engine keeps). A promise still rejected
// with no handler once the jobs are done is the script's uncaught exception: its reason is
// reported like any other.
#ifndef ZOLVANE_HOST_JS_SHELLJOBS_H
#define ZOLVANE_HOST_JS_SHELLJOBS_H

#include <js/Promise.h>
#include <js/RootingAPI.h>
#include <js/TracingAPI.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zjs {

class ShellJobQueue final : public JS::JobQueue {
 public:
  // What the shell does after a job failed (an exception pending, or an uncatchable stop):
  // reports it; returns false to stop running jobs (quit).
  using AfterFailure = bool (*)(void* aShell);

  // Installs itself as aCx's job queue and traces its jobs. Call Clear() before
  // JS_DestroyContext, and destroy the queue after it (the context refers to it).
  ShellJobQueue(JSContext* aCx, AfterFailure aAfterFailure, void* aShell);
  ShellJobQueue(const ShellJobQueue&) = delete;
  ShellJobQueue& operator=(const ShellJobQueue&) = delete;

  // Runs jobs until none is left, each job's failure handed to the AfterFailure, then hands
  // it each promise left rejected with no handler (its reason pending as the exception).
  // False when that asked to stop; the jobs not yet run are dropped then.
  bool Drain(JSContext* aCx);

  // Forgets every job not yet run and stops tracing (before the context goes).
  void Clear();

  // JS::JobQueue
  JSObject* getIncumbentGlobal(JSContext* aCx) override;
  bool enqueuePromiseJob(JSContext* aCx, JS::HandleObject aPromise, JS::HandleObject aJob,
                         JS::HandleObject aAllocationSite,
                         JS::HandleObject aIncumbentGlobal) override;
  void runJobs(JSContext* aCx) override;
  bool empty() const override;

 private:
  class SavedJobs;
  using Jobs = std::vector<JS::Heap<JSObject*>>;

  js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* aCx) override;
  static void Trace(JSTracer* aTracer, void* aQueue);
  static void TrackRejection(JSContext* aCx, bool aMutedErrors, JS::HandleObject aPromise,
                             JS::PromiseRejectionHandlingState aState, void* aQueue);
  bool ReportRejections(JSContext* aCx);
  void ForgetRejection(JS::HandleObject aPromise);
  void CompactRejections();

  JSContext* mContext;
  Jobs mJobs;
  std::vector<Jobs> mSaved;  // queues set aside by the debugger's interruptions
  // Promises rejected with no handler, in the order of their rejection: a slot is emptied
  // (null) when its promise gets a handler, and found through the promise's engine ID, which
  // a moving collection leaves as it is. Insertion, lookup and removal take constant time,
  // so a script rejecting a hundred thousand promises costs in proportion.
  Jobs mRejected;
  std::unordered_map<std::uint64_t, std::size_t> mRejectedAt;  // promise ID -> slot
  std::size_t mRejectedEmpty = 0;                              // emptied slots
  AfterFailure mAfterFailure;
  void* mShell;
  bool mDraining = false;
  bool mReporting = false;  // slots are taken in turn: none may move meanwhile
};

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_SHELLJOBS_H
