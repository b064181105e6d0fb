// SetKey, Encrypt and Decrypt through IZolvaneTools, one failure-table row at a time, with the
// key an object holds read back through what it seals (checked against the OpenSSL model under
// the suffix this build was configured with, from the generated test-only header).
#include <gtest/gtest.h>

#include <string>

#include "KeyedLimitsTesting.h"
#include "SealingInterfaceSupport.h"
#include "SealingOracle.h"
#include "ZolvaneHostTesting.h"
#include "ZolvaneTestKeySuffix.h"

namespace {

using namespace std::string_literals;
using sealing_test::Decrypt;
using sealing_test::Encrypt;
using sealing_test::HostString;
using sealing_test::SetKey;
using sealing_test::Tools;

const std::string kSuffix(kTestKeySuffix);
const std::string kProbe = "probe text";

// What kProbe seals to under a key text: the model's view of the key an object holds.
std::string ProbeUnder(const std::string& aKey) {
  return oracle::Seal(oracle::CipherKey(aKey, kSuffix), kProbe);
}

std::string Sealed(const std::string& aKey, const std::string& aText) {
  return oracle::Seal(oracle::CipherKey(aKey, kSuffix), aText);
}

// ---- Encrypt ----

TEST(EncryptTest, SealsUnderTheKeySuffixAloneBeforeAnyKey) {
  Tools tools;
  EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder(""));
}

TEST(EncryptTest, RefusesAnOutPointerThatIsNotNull) {
  Tools tools;
  HostString text("text");
  char sentinel = 'x';
  char* result = &sentinel;
  EXPECT_EQ(tools->Encrypt(text.Get(), &result), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(result, &sentinel);
  EXPECT_EQ(tools->Encrypt(text.Get(), nullptr), NS_ERROR_INVALID_POINTER);
}

TEST(EncryptTest, ANullBlockFromTheHostIsStillOk) {
  Tools tools;
  HostString text("text");
  const long live = ZolvaneHost_LiveAllocations();
  char* result = nullptr;
  ZolvaneHost_FailAllocAfter(1);  // the result block is Encrypt's only NS_Alloc
  EXPECT_EQ(tools->Encrypt(text.Get(), &result), NS_OK);
  ZolvaneHost_FailAllocAfter(0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), live);
}

TEST(EncryptTest, ResultIsANulTerminatedHostBlock) {
  Tools tools;
  HostString text("nul\0inside"s);
  const long live = ZolvaneHost_LiveAllocations();
  char* result = nullptr;
  ASSERT_EQ(tools->Encrypt(text.Get(), &result), NS_OK);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), live + 1);
  EXPECT_EQ(std::string(result), Sealed("", "nul\0inside"s));
  NS_Free(result);
}

// ---- Decrypt ----

TEST(DecryptTest, OpensWhatEncryptSealedInAnyCase) {
  Tools tools;
  const std::string text = "ends in blanks and \0 a NUL  "s;
  const std::string sealed = Encrypt(tools.operator->(), text);
  std::string upper = sealed;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string mixed = sealed;
  for (std::size_t i = 0; i < mixed.size(); i += 2) {
    mixed[i] = upper[i];
  }
  for (const std::string& hex : {sealed, upper, mixed}) {
    SCOPED_TRACE(hex);
    nsresult status = 0;
    EXPECT_EQ(Decrypt(tools.operator->(), hex.c_str(), &status), text);
    EXPECT_EQ(status, NS_OK);
  }
}

TEST(DecryptTest, ANullTextFailsAndKeepsTheResult) {
  Tools tools;
  nsresult status = 0;
  EXPECT_EQ(Decrypt(tools.operator->(), nullptr, &status), "former content");
  EXPECT_EQ(status, NS_ERROR_FAILURE);
}

TEST(DecryptTest, TextsThatDoNotOpenGiveOkAndTheEmptyText) {
  Tools tools;
  const std::string sealed = Sealed("", "secret");
  const std::string blanksOnly =
      oracle::SealFrame(oracle::CipherKey("", kSuffix), "blowfish]blowfish       ");
  const std::string noMarker =
      oracle::SealFrame(oracle::CipherKey("", kSuffix), "blowfish[secret]blowfisk");
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"odd length", sealed.substr(1)},
      {"not a hex digit", sealed.substr(0, 47) + "x"},
      {"one block", "0123456789abcdef"},
      {"two blocks", sealed.substr(0, 32)},
      {"17 bytes after the blanks", blanksOnly},
      {"a marker missing", noMarker},
      {"sealed under another key", Sealed("another key", "secret")},
  };
  for (const auto& [what, hex] : cases) {
    SCOPED_TRACE(what);
    nsresult status = 0;
    EXPECT_EQ(Decrypt(tools.operator->(), hex.c_str(), &status), "");
    EXPECT_EQ(status, NS_OK);
  }
  nsresult status = 0;
  EXPECT_EQ(Decrypt(tools.operator->(), sealed.c_str(), &status), "secret");
}

// The host refuses to store the opened text (its string runs out of memory): that is a failure,
// not an opened text that happens to equal the caller's old string.
TEST(DecryptTest, ATextTheHostCannotStoreFailsAndKeepsTheResult) {
  Tools tools;
  const std::string text(100, 'o');  // more than the former content's block holds
  const std::string sealed = Sealed("", text);
  HostString result("former content");
  ZolvaneHost_FailAllocAfter(1);  // the host string's new block is Decrypt's only NS_Alloc
  EXPECT_EQ(tools->Decrypt(sealed.c_str(), result.Get()), NS_ERROR_FAILURE);
  ZolvaneHost_FailAllocAfter(0);
  EXPECT_EQ(result.Bytes(), "former content");
  EXPECT_EQ(tools->Decrypt(sealed.c_str(), result.Get()), NS_OK);
  EXPECT_EQ(result.Bytes(), text);
}

TEST(DecryptTest, AByteCountNotAMultipleOf8FailsAndKeepsTheResult) {
  Tools tools;
  for (const char* hex : {"00", "0011223344", "00112233445566778899aabbccddeeff0011"}) {
    SCOPED_TRACE(hex);
    nsresult status = 0;
    EXPECT_EQ(Decrypt(tools.operator->(), hex, &status), "former content");
    EXPECT_EQ(status, NS_ERROR_FAILURE);
  }
}

// ---- SetKey ----

TEST(SetKeyTest, PlainKeysAreLoadedWhole) {
  const std::string keys[] = {"k",      "a key of some length",     "nul\0inside"s, "CRYPT:0011",
                              "Crypt:", " crypt:" + Sealed("", "x")};
  for (const std::string& key : keys) {
    SCOPED_TRACE(oracle::ToHex(key));
    Tools tools;
    PRBool loaded = 7;
    EXPECT_EQ(SetKey(tools.operator->(), key, &loaded), NS_OK);
    EXPECT_EQ(loaded, PR_TRUE);
    EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder(key));
  }
}

// One object through a run of keys: each SetKey must replace the kept schedule, whatever the
// key before it (a schedule left over, or keyed from the wrong bytes, seals differently).
TEST(SetKeyTest, EveryKeyReplacesTheScheduleOfTheOneBefore) {
  const std::string fiftySix(56, '5');
  const std::string keys[] = {
      "first key",
      "",                                 // the suffix alone
      std::string(12, 'c'),               // 44 suffix characters
      fiftySix,                           // no suffix
      fiftySix + "beyond the 56th byte",  // the same schedule as the one before
      "\0 leading NUL"s,                  // unkeyed tables
      "first key",
  };
  Tools tools;
  for (const std::string& key : keys) {
    SCOPED_TRACE(oracle::ToHex(key));
    PRBool loaded = 7;
    ASSERT_EQ(SetKey(tools.operator->(), key, &loaded), NS_OK);
    const std::string sealed = Encrypt(tools.operator->(), kProbe);
    if (oracle::CipherKey(key, kSuffix).empty()) {
      // Unkeyed tables, which OpenSSL cannot model: the object opens its own seal, and a
      // keyed object does not.
      Tools keyed;
      nsresult status = 0;
      EXPECT_EQ(Decrypt(tools.operator->(), sealed.c_str(), &status), kProbe);
      EXPECT_EQ(Decrypt(keyed.operator->(), sealed.c_str(), &status), "");
    } else {
      EXPECT_EQ(sealed, ProbeUnder(key));
    }
  }
}

TEST(SetKeyTest, AnEmptyKeyUnloadsTheKey) {
  Tools tools;
  PRBool loaded = 7;
  ASSERT_EQ(SetKey(tools.operator->(), "old key", &loaded), NS_OK);
  EXPECT_EQ(SetKey(tools.operator->(), "", &loaded), NS_OK);
  EXPECT_EQ(loaded, PR_FALSE);
  EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder(""));
}

TEST(SetKeyTest, ANullOutPointerChangesNothing) {
  Tools tools;
  PRBool loaded = 7;
  ASSERT_EQ(SetKey(tools.operator->(), "old key", &loaded), NS_OK);
  EXPECT_EQ(SetKey(tools.operator->(), "new key", nullptr), NS_ERROR_INVALID_POINTER);
  EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder("old key"));
}

TEST(SetKeyTest, ASealedKeyOpensUnderTheKeyLoadedBefore) {
  Tools tools;
  PRBool loaded = 7;
  ASSERT_EQ(SetKey(tools.operator->(), "outer key", &loaded), NS_OK);
  const std::string sealedKey = Encrypt(tools.operator->(), "inner key");
  EXPECT_EQ(SetKey(tools.operator->(), "crypt:" + sealedKey, &loaded), NS_OK);
  EXPECT_EQ(loaded, PR_TRUE);
  EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder("inner key"));

  // Sealed while no key was loaded: opens on a new object.
  Tools fresh;
  loaded = 7;
  EXPECT_EQ(SetKey(fresh.operator->(), "crypt:" + Sealed("", "from nothing"), &loaded), NS_OK);
  EXPECT_EQ(loaded, PR_TRUE);
  EXPECT_EQ(Encrypt(fresh.operator->(), kProbe), ProbeUnder("from nothing"));
}

TEST(SetKeyTest, OnlyOneLevelOfSealingIsOpened) {
  Tools tools;
  const std::string inner = "crypt:" + Sealed("", "innermost");
  PRBool loaded = 7;
  EXPECT_EQ(SetKey(tools.operator->(), "crypt:" + Sealed("", inner), &loaded), NS_OK);
  EXPECT_EQ(loaded, PR_TRUE);
  EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder(inner));
}

TEST(SetKeyTest, ASealedKeyThatDoesNotOpenLeavesNoKey) {
  const std::pair<const char*, std::string> cases[] = {
      {"prefix alone", ""},
      {"odd length", "012"},
      {"not hex", "zz"},
      {"two blocks", Sealed("old key", "k").substr(0, 32)},
      {"another key", Sealed("not the old key", "k")},
      {"sealed empty text", Sealed("old key", "")},
  };
  for (const auto& [what, rest] : cases) {
    SCOPED_TRACE(what);
    Tools tools;
    PRBool loaded = 7;
    ASSERT_EQ(SetKey(tools.operator->(), "old key", &loaded), NS_OK);
    EXPECT_EQ(SetKey(tools.operator->(), "crypt:" + rest, &loaded), NS_OK);
    EXPECT_EQ(loaded, PR_FALSE);
    EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder(""));
  }
}

TEST(SetKeyTest, ASealedKeyOfBadByteCountFailsAndKeepsTheKey) {
  for (const char* rest : {"00", "0011223344", "00112233445566778899"}) {
    SCOPED_TRACE(rest);
    Tools tools;
    PRBool loaded = 7;
    ASSERT_EQ(SetKey(tools.operator->(), "old key", &loaded), NS_OK);
    loaded = 7;
    EXPECT_EQ(SetKey(tools.operator->(), "crypt:"s + rest, &loaded), NS_ERROR_FAILURE);
    EXPECT_EQ(loaded, 7);
    EXPECT_EQ(Encrypt(tools.operator->(), kProbe), ProbeUnder("old key"));
  }
}

// ---- The longest sealed text, passed in place of 2^31 - 1 digits ----

TEST(KeyedLimitsTest, EncryptRefusesATextItCouldNotOpenAgain) {
  Tools tools;
  auto& object = static_cast<CZolvaneTools&>(*tools.operator->());
  HostString fifteen(std::string(15, 'x'));   // 80 digits
  HostString fourteen(std::string(14, 'x'));  // 64 digits
  const long live = ZolvaneHost_LiveAllocations();
  char* result = nullptr;
  EXPECT_EQ(CZolvaneToolsTestPeer::EncryptWithin(object, 79, fifteen.Get(), &result),
            NS_ERROR_FAILURE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), live);  // refused before the result block
  ASSERT_EQ(CZolvaneToolsTestPeer::EncryptWithin(object, 64, fourteen.Get(), &result), NS_OK);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(result), Sealed("", std::string(14, 'x')));
  NS_Free(result);
}

TEST(KeyedLimitsTest, DecryptRefusesALongerTextAndKeepsTheResult) {
  Tools tools;
  auto& object = static_cast<CZolvaneTools&>(*tools.operator->());
  const std::string sealed = Sealed("", "fits");  // 48 digits
  HostString result("former content");
  EXPECT_EQ(CZolvaneToolsTestPeer::DecryptWithin(object, 47, sealed.c_str(), result.Get()),
            NS_ERROR_FAILURE);
  EXPECT_EQ(result.Bytes(), "former content");
  EXPECT_EQ(CZolvaneToolsTestPeer::DecryptWithin(object, 48, sealed.c_str(), result.Get()), NS_OK);
  EXPECT_EQ(result.Bytes(), "fits");
}

}  // namespace
