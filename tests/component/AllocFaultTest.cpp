// Memory running out inside SetKey, Encrypt and Decrypt. The test toolkit's allocator makes the
// n-th request after arming fail (std::bad_alloc); each test walks n = 1, 2, ... over one call
// until the call gets through untouched, and checks at every step the state the failure table
// promises. (The host's NS_Alloc is malloc-based and is disturbed through its own hook instead.)
#include <gtest/gtest.h>

#include <string>

#include "SealingInterfaceSupport.h"
#include "SealingOracle.h"
#include "ZolvaneTestKeySuffix.h"
#include "support/TestAllocator.h"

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
template <typename Call, typename Check>
int SweepFailures(Call aCall, Check aCheck) {
  int failures = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    ztest::FailAllocation(n);
    aCall();
    const bool failed = ztest::DisarmAllocationFailure();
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
  ZTEST_NEEDS_OWN_ALLOCATOR();
  Tools tools;
  HostString text(kText);
  nsresult status = 0;
  char* result = nullptr;
  const int failures = SweepFailures([&] { status = tools->Encrypt(text.Get(), &result); },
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
  // Sealing goes straight into the host's block: not one allocation of its own to fail.
  EXPECT_EQ(failures, 0);
}

TEST(AllocFaultTest, DecryptFailsAndKeepsTheResult) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  Tools tools;
  const std::string sealed = Sealed("", kText);
  HostString output("former content");
  nsresult status = 0;
  const int failures = SweepFailures([&] { status = tools->Decrypt(sealed.c_str(), output.Get()); },
                                     [&](bool failed) {
                                       if (failed) {
                                         EXPECT_EQ(status, NS_ERROR_FAILURE);
                                         EXPECT_EQ(output.Bytes(), "former content");
                                       } else {
                                         EXPECT_EQ(status, NS_OK);
                                         EXPECT_EQ(output.Bytes(), kText);
                                       }
                                     });
  EXPECT_EQ(failures, 1);  // the one work buffer; the text goes to the host as it opens
}

TEST(AllocFaultTest, SetKeyFailsAndKeepsTheKey) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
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
