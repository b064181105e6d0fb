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
  Jobs& rejected = queue->mRejected;
  if (aState == JS::PromiseRejectionHandlingState::Handled) {
    for (auto it = rejected.begin(); it != rejected.end(); ++it) {
      if (*it == aPromise) {
        rejected.erase(it);
        break;
      }
    }
    return;
  }
  try {
    rejected.emplace_back(aPromise);
  } catch (const std::bad_alloc&) {
    // Not tracked: the rejection goes unreported rather than the shell down.
  }
}

bool ShellJobQueue::ReportRejections(JSContext* aCx) {
  bool going = true;
  while (going && !mRejected.empty()) {
    JS::RootedObject promise(aCx, mRejected.front());
    mRejected.erase(mRejected.begin());
    JS::RootedValue reason(aCx, JS::GetPromiseResult(promise));
    JS_SetPendingException(aCx, reason, JS::ExceptionStackBehavior::DoNotCapture);
    going = mAfterFailure(mShell);
  }
  return going;
}

void ShellJobQueue::Trace(JSTracer* aTracer, void* aQueue) {
  auto* queue = static_cast<ShellJobQueue*>(aQueue);
  for (JS::Heap<JSObject*>& job : queue->mJobs) {
    JS::TraceEdge(aTracer, &job, "promise job");
  }
  for (JS::Heap<JSObject*>& promise : queue->mRejected) {
    JS::TraceEdge(aTracer, &promise, "rejected promise");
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
