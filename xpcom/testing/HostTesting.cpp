// The hooks of the test build of libxpcom.so. Contract: ZolvaneHostTesting.h. They attach
// to the product code at its observer points (xpcom/src/HostObservers.h) when the library
// is loaded.
#include "ZolvaneHostTesting.h"

#include "HostObservers.h"
#include "HostRuntime.h"
#include "HostText.h"
#include "nsError.h"

#include <malloc.h>

#include <atomic>
#include <deque>
#include <memory>

namespace {

using zolvane_host::OptionalText;

// ---- The allocator ----

std::atomic<long> sLiveBlocks{0};
// Requests left until the armed failure; 0 when nothing is armed.
std::atomic<int> sFailCountdown{0};

// True when this request is the one armed to fail. Lock-free: a countdown that several
// threads race on still fails exactly one request.
bool RefuseRequest() {
  int left = sFailCountdown.load(std::memory_order_relaxed);
  while (left > 0) {
    if (sFailCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

std::atomic<ZolvaneHostFreeObserver> sFreeObserver{nullptr};

void BlockAllocated() { sLiveBlocks.fetch_add(1, std::memory_order_relaxed); }
void BlockReleased(const void* aBlock) {
  sLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  if (const ZolvaneHostFreeObserver observer = sFreeObserver.load(std::memory_order_acquire)) {
    observer(aBlock, malloc_usable_size(const_cast<void*>(aBlock)));
  }
}

constexpr zolvane_host::AllocationObserver kAllocationHooks = {RefuseRequest, BlockAllocated,
                                                               BlockReleased};

// ---- The registrar ----

struct CallRecord {
  PRUint32 method;
  nsCID cid;
  OptionalText className;
  OptionalText contractID;
  nsIFile* file;
  OptionalText loaderStr;
  OptionalText type;
  nsIFactory* factory;
  nsresult result;
};

class CallRecorder final : public zolvane_host::RegistrarObserver {
 public:
  void OnRegistrarCall(const zolvane_host::RegistrarCallView& aCall) override {
    if (mCalls.size() == ZOLVANE_HOST_RECORDED_CALLS_MAX) {
      mCalls.pop_front();
    }
    mCalls.push_back(CallRecord{static_cast<PRUint32>(aCall.method), aCall.cid,
                                OptionalText(aCall.className), OptionalText(aCall.contractID),
                                aCall.file, OptionalText(aCall.loaderStr), OptionalText(aCall.type),
                                aCall.factory, aCall.result});
  }

  std::deque<CallRecord> mCalls;
};

CallRecorder* RecorderOf(const ZolvaneHostRuntime* aRuntime) {
  // Every runtime of this build gets a CallRecorder (see Install below).
  return aRuntime ? static_cast<CallRecorder*>(aRuntime->Observer()) : nullptr;
}

// The record's method numbers are the product's.
static_assert(static_cast<PRUint32>(zolvane_host::RegistrarMethod::kRegisterFactoryLocation) ==
              ZOLVANE_HOST_REGISTER_FACTORY_LOCATION);
static_assert(static_cast<PRUint32>(zolvane_host::RegistrarMethod::kUnregisterFactoryLocation) ==
              ZOLVANE_HOST_UNREGISTER_FACTORY_LOCATION);
static_assert(static_cast<PRUint32>(zolvane_host::RegistrarMethod::kRegisterFactory) ==
              ZOLVANE_HOST_REGISTER_FACTORY);
static_assert(static_cast<PRUint32>(zolvane_host::RegistrarMethod::kUnregisterFactory) ==
              ZOLVANE_HOST_UNREGISTER_FACTORY);

std::unique_ptr<zolvane_host::RegistrarObserver> MakeRecorder() {
  return std::make_unique<CallRecorder>();
}

// Runs when the library is loaded, before any code of the loading program can allocate
// through it or make a runtime.
struct Install {
  Install() {
    zolvane_host::gAllocationObserver.store(&kAllocationHooks, std::memory_order_release);
    zolvane_host::gMakeRegistrarObserver = MakeRecorder;
  }
} sInstall;

}  // namespace

void ZolvaneHost_FailAllocAfter(int aCount) {
  sFailCountdown.store(aCount > 0 ? aCount : 0, std::memory_order_relaxed);
}

long ZolvaneHost_LiveAllocations(void) { return sLiveBlocks.load(std::memory_order_relaxed); }

void ZolvaneHost_SetFreeObserver(ZolvaneHostFreeObserver aObserver) {
  sFreeObserver.store(aObserver, std::memory_order_release);
}

PRUint32 ZolvaneHost_RegistrarCallCount(const ZolvaneHostRuntime* aRuntime) {
  const CallRecorder* recorder = RecorderOf(aRuntime);
  return recorder ? static_cast<PRUint32>(recorder->mCalls.size()) : 0;
}

nsresult ZolvaneHost_GetRegistrarCall(const ZolvaneHostRuntime* aRuntime, PRUint32 aIndex,
                                      ZolvaneHostRegistrarCall* aCall) {
  const CallRecorder* recorder = RecorderOf(aRuntime);
  if (!recorder || !aCall) {
    return NS_ERROR_INVALID_POINTER;
  }
  if (aIndex >= recorder->mCalls.size()) {
    return NS_ERROR_INVALID_ARG;
  }
  const CallRecord& call = recorder->mCalls[aIndex];
  *aCall = ZolvaneHostRegistrarCall{call.method,           call.cid,     call.className.get(),
                                    call.contractID.get(), call.file,    call.loaderStr.get(),
                                    call.type.get(),       call.factory, call.result};
  return NS_OK;
}

void ZolvaneHost_ClearRegistrarCalls(ZolvaneHostRuntime* aRuntime) {
  if (CallRecorder* recorder = RecorderOf(aRuntime)) {
    recorder->mCalls.clear();
  }
}
