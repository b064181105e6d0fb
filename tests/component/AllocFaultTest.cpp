// Memory running out inside SetKey, Encrypt and Decrypt. This binary replaces the global
// allocation functions so that the n-th request after arming throws std::bad_alloc; each test
// walks n = 1, 2, ... over one call until the call gets through untouched, and checks at every
// step the state the failure table promises. (The host's NS_Alloc is malloc-based and is
// disturbed through its own hook instead.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "SealingInterfaceSupport.h"
#include "SealingOracle.h"
#include "ZolvaneTestKeySuffix.h"

namespace {

std::atomic<int> gFailCountdown{0};  // 0: disarmed; n: the n-th request from now fails

void* Allocate(std::size_t aSize) {
  int left = gFailCountdown.load();
  while (left > 0 && !gFailCountdown.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(aSize != 0 ? aSize : 1)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

// Exported (the tree builds with hidden visibility) and never inlined: every new and delete of
// the process must be these functions, or all of them a tool's (valgrind replaces the lot, and
// then no fault can be injected: see RunningUnderValgrind), never a mix.
#define ZOLVANE_REPLACEMENT __attribute__((visibility("default"), noinline))

ZOLVANE_REPLACEMENT void* operator new(std::size_t aSize) { return Allocate(aSize); }
ZOLVANE_REPLACEMENT void* operator new[](std::size_t aSize) { return Allocate(aSize); }
ZOLVANE_REPLACEMENT void* operator new(std::size_t aSize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(aSize);
  } catch (...) {
    return nullptr;
  }
}
ZOLVANE_REPLACEMENT void* operator new[](std::size_t aSize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(aSize);
  } catch (...) {
    return nullptr;
  }
}
ZOLVANE_REPLACEMENT void operator delete(void* aBlock) noexcept { std::free(aBlock); }
ZOLVANE_REPLACEMENT void operator delete[](void* aBlock) noexcept { std::free(aBlock); }
ZOLVANE_REPLACEMENT void operator delete(void* aBlock, std::size_t) noexcept { std::free(aBlock); }
ZOLVANE_REPLACEMENT void operator delete[](void* aBlock, std::size_t) noexcept { std::free(aBlock); }
ZOLVANE_REPLACEMENT void operator delete(void* aBlock, const std::nothrow_t&) noexcept { std::free(aBlock); }
ZOLVANE_REPLACEMENT void operator delete[](void* aBlock, const std::nothrow_t&) noexcept { std::free(aBlock); }

namespace {

using sealing_test::HostString;
using sealing_test::Tools;

const std::string kSuffix(kTestKeySuffix);
// Longer than any short-string buffer, so every byte string on the way allocates.
const std::string kText(100, 't');
const std::string kOldKey = "an old key, longer than a short string buffer";
const std::string kNewKey = "a new key, also longer than a short string buffer";

std::string Sealed(const std::string& aKey, const std::string& aText) {
  return oracle::Seal(oracle::CipherKey(aKey, kSuffix), aText);
}

// Runs aCall with the n-th allocation failing, for n = 1, 2, ..., until one run does not reach
// its n-th allocation. aCheck(failed) checks the state after each run. Returns the number of
// runs in which an allocation failed.
bool RunningUnderValgrind() {
#ifdef RUNNING_ON_VALGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

template <typename Call, typename Check>
int SweepFailures(Call aCall, Check aCheck) {
  int failures = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    gFailCountdown.store(n);
    aCall();
    const bool failed = gFailCountdown.exchange(0) == 0;
    aCheck(failed);
    if (!failed) {
      return failures;
    }
    ++failures;
  }
  ADD_FAILURE() << "the sweep did not end";
  return failures;
}

TEST(AllocFaultTest, EncryptFailsWithANullResult) {
  if (RunningUnderValgrind()) {
    GTEST_SKIP() << "valgrind replaces the allocation functions; no fault can be injected";
  }
  Tools tools;
  HostString text(kText);
  nsresult status = 0;
  char* result = nullptr;
  const int failures = SweepFailures(
      [&] { status = tools->Encrypt(text.Get(), &result); },
      [&](bool failed) {
        if (failed) {
          EXPECT_EQ(status, NS_ERROR_FAILURE);
          EXPECT_EQ(result, nullptr);
        } else {
          ASSERT_EQ(status, NS_OK);
          ASSERT_NE(result, nullptr);
          EXPECT_EQ(std::string(result), Sealed("", kText));
        }
        NS_Free(result);
        result = nullptr;
      });
  EXPECT_GE(failures, 3);  // the text, the work buffer, the hex
}

TEST(AllocFaultTest, DecryptFailsAndKeepsTheResult) {
  if (RunningUnderValgrind()) {
    GTEST_SKIP() << "valgrind replaces the allocation functions; no fault can be injected";
  }
  Tools tools;
  const std::string sealed = Sealed("", kText);
  HostString output("former content");
  nsresult status = 0;
  const int failures = SweepFailures(
      [&] { status = tools->Decrypt(sealed.c_str(), output.Get()); },
      [&](bool failed) {
        if (failed) {
          EXPECT_EQ(status, NS_ERROR_FAILURE);
          EXPECT_EQ(output.Bytes(), "former content");
        } else {
          EXPECT_EQ(status, NS_OK);
          EXPECT_EQ(output.Bytes(), kText);
        }
      });
  EXPECT_GE(failures, 3);  // the sealed copy, the work buffer, the text
}

TEST(AllocFaultTest, SetKeyFailsAndKeepsTheKey) {
  if (RunningUnderValgrind()) {
    GTEST_SKIP() << "valgrind replaces the allocation functions; no fault can be injected";
  }
  for (const std::string& newKey : {kNewKey, "crypt:" + Sealed(kOldKey, kNewKey)}) {
    SCOPED_TRACE(newKey);
    Tools tools;
    PRBool loaded = 7;
    HostString oldKey(kOldKey);
    ASSERT_EQ(tools->SetKey(oldKey.Get(), &loaded), NS_OK);
    HostString key(newKey);
    nsresult status = 0;
    const int failures = SweepFailures(
        [&] {
          loaded = 7;
          status = tools->SetKey(key.Get(), &loaded);
        },
        [&](bool failed) {
          if (failed) {
            EXPECT_EQ(status, NS_ERROR_FAILURE);
            EXPECT_EQ(loaded, 7);
            EXPECT_EQ(sealing_test::Encrypt(tools.operator->(), "probe"), Sealed(kOldKey, "probe"));
          } else {
            EXPECT_EQ(status, NS_OK);
            EXPECT_EQ(loaded, PR_TRUE);
            EXPECT_EQ(sealing_test::Encrypt(tools.operator->(), "probe"), Sealed(kNewKey, "probe"));
          }
        });
    EXPECT_GE(failures, 1);
  }
}

}  // namespace
