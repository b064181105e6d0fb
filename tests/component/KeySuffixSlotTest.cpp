// The key suffix slot as the component reads it: an object over a slot that is not stamped, or
// is damaged, answers every operation NS_ERROR_NOT_INITIALIZED and touches nothing; a slot
// stamped by the stamping code (sealing/KeySuffixSlot.h) with this build's suffix seals as the
// linked one does, against the OpenSSL model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CZolvaneTools.h"
#include "SealingInterfaceSupport.h"
#include "SealingOracle.h"
#include "ZolvaneTestKeySuffix.h"
#include "sealing/KeySuffixSlot.h"

namespace {

using sealing_test::HostString;
using sealing_test::Tools;

zsealing::KeySuffixSlot Stamped(std::string_view aSuffix) {
  zsealing::KeySuffixSlot slot = zsealing::UnstampedKeySuffixSlot();
  zsealing::StampKeySuffixSlot(reinterpret_cast<unsigned char*>(&slot), aSuffix);
  return slot;
}

TEST(KeySuffixSlotTest, WithoutAStampedSlotEveryOperationIsNotInitialized) {
  const zsealing::KeySuffixSlot good = Stamped(kTestKeySuffix);
  struct Case {
    const char* name;
    zsealing::KeySuffixSlot slot;
  };
  Case cases[] = {{"unstamped", zsealing::UnstampedKeySuffixSlot()},
                  {"a check that does not match", good},
                  {"an unknown state", good},
                  {"a character that is not printable", good},
                  {"unstamped but holding characters", good}};
  cases[1].slot.mCheck[7] ^= 1;
  cases[2].slot.mState = 0x01;
  cases[3].slot.mSuffix[44] = 0x7F;
  cases[4].slot.mState = zsealing::kSlotUnstamped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tools tools(c.slot);
    HostString text("text");
    char* out = nullptr;
    EXPECT_EQ(tools->Fingerprint(text.Get(), &out), NS_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(tools->Encrypt(text.Get(), &out), NS_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(out, nullptr);
    PRBool loaded = 7;
    EXPECT_EQ(tools->SetKey(text.Get(), &loaded), NS_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(loaded, 7);
    HostString result("former");
    EXPECT_EQ(tools->Decrypt("00", result.Get()), NS_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(result.Bytes(), "former");
  }
}

TEST(KeySuffixSlotTest, AStampedSlotSealsAsTheLinkedOne) {
  const zsealing::KeySuffixSlot slot = Stamped(kTestKeySuffix);  // outlives the object
  Tools stamped(slot);
  Tools linked;
  const std::string key = "slot key";
  const std::string model =
      oracle::Seal(oracle::CipherKey(key, std::string(kTestKeySuffix)), "text");
  PRBool loaded = PR_FALSE;
  ASSERT_EQ(sealing_test::SetKey(stamped.operator->(), key, &loaded), NS_OK);
  ASSERT_EQ(sealing_test::SetKey(linked.operator->(), key, &loaded), NS_OK);
  EXPECT_EQ(sealing_test::Encrypt(stamped.operator->(), "text"), model);
  EXPECT_EQ(sealing_test::Encrypt(linked.operator->(), "text"), model);
  // The id is the first cipher block of the empty text under the suffix alone.
  EXPECT_EQ(zsealing::KeySuffixId(kTestKeySuffix),
            oracle::Seal(oracle::CipherKey("", std::string(kTestKeySuffix)), "").substr(0, 16));
}

}  // namespace
