// The script shell's job queue (ShellJobs.h).
#include "ShellJobs.h"

#include <js/CallAndConstruct.h>
#include <js/GlobalObject.h>
#include <js/Value.h>
#include <js/ValueArray.h>
#include <jsapi.h>

#include <new>
#include <utility>

namespace zjs {

// The queue set aside while the debugger runs code of its own, given back when it ends.
class ShellJobQueue::SavedJobs final : public SavedJobQueue {
 public:
  explicit SavedJobs(ShellJobQueue* aQueue) : mQueue(aQueue) {
    mQueue->mSaved.push_back(std::move(mQueue->mJobs));
    mQueue->mJobs.clear();
  }
  ~SavedJobs() override {
    mQueue->mJobs = std::move(mQueue->mSaved.back());
    mQueue->mSaved.pop_back();
  }
  SavedJobs(const SavedJobs&) = delete;
  SavedJobs& operator=(const SavedJobs&) = delete;

 private:
  ShellJobQueue* mQueue;
};

ShellJobQueue::ShellJobQueue(JSContext* aCx, AfterFailure aAfterFailure, void* aShell)
    : mContext(aCx), mAfterFailure(aAfterFailure), mShell(aShell) {
  JS::SetJobQueue(aCx, this);
  JS_AddExtraGCRootsTracer(aCx, &ShellJobQueue::Trace, this);
  JS::SetPromiseRejectionTrackerCallback(aCx, &ShellJobQueue::TrackRejection, this);
}

void ShellJobQueue::TrackRejection(JSContext*, bool, JS::HandleObject aPromise,
                                   JS::PromiseRejectionHandlingState aState, void* aQueue) {
  auto* queue = static_cast<ShellJobQueue*>(aQueue);
  if (aState == JS::PromiseRejectionHandlingState::Handled) {
    queue->ForgetRejection(aPromise);
    return;
  }
  try {
    queue->mRejectedAt[JS::GetPromiseID(aPromise)] = queue->mRejected.size();
    queue->mRejected.emplace_back(aPromise);
  } catch (const std::bad_alloc&) {
    // Not tracked: the rejection goes unreported rather than the shell down.
    queue->mRejectedAt.erase(JS::GetPromiseID(aPromise));
  }
}

void ShellJobQueue::ForgetRejection(JS::HandleObject aPromise) {
  const auto found = mRejectedAt.find(JS::GetPromiseID(aPromise));
  if (found == mRejectedAt.end()) {
    return;
  }
  mRejected[found->second] = nullptr;
  mRejectedAt.erase(found);
  ++mRejectedEmpty;
  // Emptied slots are dropped once they are most of the list: each costs its share once.
  if (!mReporting && mRejectedEmpty > 64 && mRejectedEmpty * 2 > mRejected.size()) {
    CompactRejections();
  }
}

void ShellJobQueue::CompactRejections() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < mRejected.size(); ++i) {
    if (mRejected[i]) {
      JS::RootedObject promise(mContext, mRejected[i]);
      mRejectedAt[JS::GetPromiseID(promise)] = kept;
      mRejected[kept++] = mRejected[i];
    }
  }
  mRejected.resize(kept);
  mRejectedEmpty = 0;
}

bool ShellJobQueue::ReportRejections(JSContext* aCx) {
  bool going = true;
  // A report may run code (a reason's toString) that rejects more promises or handles some
  // of those still listed: they are appended or emptied as it goes, and taken in turn.
  mReporting = true;
  for (std::size_t next = 0; going && next < mRejected.size(); ++next) {
    if (!mRejected[next]) {
      continue;
    }
    JS::RootedObject promise(aCx, mRejected[next]);
    mRejected[next] = nullptr;
    mRejectedAt.erase(JS::GetPromiseID(promise));
    JS::RootedValue reason(aCx, JS::GetPromiseResult(promise));
    JS_SetPendingException(aCx, reason, JS::ExceptionStackBehavior::DoNotCapture);
    going = mAfterFailure(mShell);
  }
  mReporting = false;
  // Every one was reported, or quit stopped the shell: none is left to report.
  mRejected.clear();
  mRejectedAt.clear();
  mRejectedEmpty = 0;
  return going;
}

void ShellJobQueue::Trace(JSTracer* aTracer, void* aQueue) {
  auto* queue = static_cast<ShellJobQueue*>(aQueue);
  for (JS::Heap<JSObject*>& job : queue->mJobs) {
    JS::TraceEdge(aTracer, &job, "promise job");
  }
  for (JS::Heap<JSObject*>& promise : queue->mRejected) {
    if (promise) {
      JS::TraceEdge(aTracer, &promise, "rejected promise");
    }
  }
  for (Jobs& saved : queue->mSaved) {
    for (JS::Heap<JSObject*>& job : saved) {
      JS::TraceEdge(aTracer, &job, "saved promise job");
    }
  }
}

bool ShellJobQueue::Drain(JSContext* aCx) {
  if (mDraining) {
    return true;  // a job's own nested run: the outer loop takes the rest
  }
  mDraining = true;
  bool going = true;
  // Jobs queued by a job run in the same pass, in order.
  for (std::size_t next = 0; going && next < mJobs.size(); ++next) {
    JS::RootedObject job(aCx, mJobs[next]);
    JS::RootedValue ignored(aCx);
    if (!JS::Call(aCx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored)) {
      going = mAfterFailure(mShell);
    }
  }
  mJobs.clear();
  mDraining = false;
  return going && ReportRejections(aCx);
}

void ShellJobQueue::Clear() {
  mJobs.clear();
  mSaved.clear();
  mRejected.clear();
  mRejectedAt.clear();
  mRejectedEmpty = 0;
  if (mContext) {
    JS::SetPromiseRejectionTrackerCallback(mContext, nullptr, nullptr);
    JS_RemoveExtraGCRootsTracer(mContext, &ShellJobQueue::Trace, this);
    mContext = nullptr;
  }
}

JSObject* ShellJobQueue::getIncumbentGlobal(JSContext* aCx) {
  return JS::CurrentGlobalOrNull(aCx);
}

bool ShellJobQueue::enqueuePromiseJob(JSContext* aCx, JS::HandleObject, JS::HandleObject aJob,
                                      JS::HandleObject, JS::HandleObject) {
  try {
    mJobs.emplace_back(aJob);
  } catch (const std::bad_alloc&) {
    JS_ReportOutOfMemory(aCx);
    return false;
  }
  return true;
}

void ShellJobQueue::runJobs(JSContext* aCx) { Drain(aCx); }

bool ShellJobQueue::empty() const { return mJobs.empty(); }

js::UniquePtr<JS::JobQueue::SavedJobQueue> ShellJobQueue::saveJobQueue(JSContext* aCx) {
  auto saved = js::MakeUnique<SavedJobs>(this);
  if (!saved) {
    JS_ReportOutOfMemory(aCx);
  }
  return saved;
}

}  // namespace zjs
