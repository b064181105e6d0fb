// No secret in freed memory: every heap block freed while one object loads keys (plain and
// sealed), seals, opens, is rekeyed and goes with its last Release is searched, as it is handed
// back, for the secrets the object saw: the key texts, the key opened from a sealed key, the
// plain text, and bytes of the key schedules. The test toolkit's free observer does the search;
// the needles are made, and the test's own copies of the secrets allocated, before the search
// starts, and freed after it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CZolvaneTools.h"
#include "SealingInterfaceSupport.h"
#include "ZolvaneTestKeySuffix.h"
#include "cipher/Blowfish.h"
#include "support/TestAllocator.h"

namespace {

using namespace std::string_literals;
using sealing_test::HostString;

// Needles of 8 bytes: shorter runs could occur by chance in hex or in the initial tables.
constexpr std::size_t kNeedle = 8;
constexpr std::size_t kMaxNeedles = 512;

struct Needle {
  unsigned char bytes[kNeedle];
  const char* what;
};

// Written before the search, read by the observer (which must not allocate), checked after.
Needle gNeedles[kMaxNeedles];
std::size_t gNeedleCount = 0;
bool gSearching = false;
long gBlocksSearched = 0;
std::size_t gLargestBlock = 0;
long gHits = 0;
const char* gFirstHit = nullptr;

void AddNeedle(const void* aBytes, const char* aWhat) {
  ASSERT_LT(gNeedleCount, kMaxNeedles);
  std::memcpy(gNeedles[gNeedleCount].bytes, aBytes, kNeedle);
  gNeedles[gNeedleCount].what = aWhat;
  ++gNeedleCount;
}

// Every 8-byte run of a secret text: a block holding any part of it is found.
void AddTextNeedles(const std::string& aSecret, const char* aWhat) {
  ASSERT_GE(aSecret.size(), kNeedle);
  for (std::size_t at = 0; at + kNeedle <= aSecret.size(); ++at) {
    AddNeedle(aSecret.data() + at, aWhat);
  }
}

// The schedule of a key text under this build's suffix, keyed the way the cipher is keyed:
// the whole P-array in overlapping word pairs, and a pair of words from every 64th S-box entry.
void AddScheduleNeedles(const std::string& aKeyText, const char* aWhat) {
  const std::string joined = (aKeyText + std::string(kTestKeySuffix)).substr(0, 56);
  Blowfish cipher;
  cipher.SetCipherKey(joined.c_str());
  for (std::size_t word = 0; word + 2 <= 18; ++word) {
    AddNeedle(&cipher.PArray()[word], aWhat);
  }
  for (std::size_t box = 0; box < 4; ++box) {
    for (std::size_t entry = 0; entry < 256; entry += 64) {
      AddNeedle(&cipher.SBoxes()[box][entry], aWhat);
    }
  }
}

void SearchFreedBlock(const void* aBlock, std::size_t aSize) {
  if (!gSearching) {
    return;
  }
  ++gBlocksSearched;
  if (aSize > gLargestBlock) {
    gLargestBlock = aSize;
  }
  for (std::size_t i = 0; i < gNeedleCount; ++i) {
    if (memmem(aBlock, aSize, gNeedles[i].bytes, kNeedle) != nullptr) {
      ++gHits;
      if (gFirstHit == nullptr) {
        gFirstHit = gNeedles[i].what;
      }
    }
  }
}

std::string SealedUnder(const std::string& aKey, const std::string& aText) {
  sealing_test::Tools tools;
  PRBool loaded = 0;
  EXPECT_EQ(sealing_test::SetKey(tools.operator->(), aKey, &loaded), NS_OK);
  return sealing_test::Encrypt(tools.operator->(), aText);
}

TEST(SecretSearchTest, NoFreedBlockHoldsAKeyATextOrASchedule) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  // The secrets, each long enough to live on the heap in any string, none repeating itself.
  const std::string outerKey = "outer key 7f3a9c2e51d8b046";
  const std::string innerKey = "inner key e29d4b8a07c6f153 from a sealed key";
  const std::string rekey = "rekeyed 0b61d7f45e2a98c3";
  const std::string plain = "plain text 3c8e1f7a9b2d6045, long enough for several blocks";

  gNeedleCount = 0;
  AddTextNeedles(outerKey, "the plain key");
  AddTextNeedles(innerKey, "the key opened from a sealed key");
  AddTextNeedles(rekey, "the key loaded last");
  AddTextNeedles(plain, "the plain text");
  AddScheduleNeedles("", "the schedule of the suffix alone");
  AddScheduleNeedles(outerKey, "the plain key's schedule");
  AddScheduleNeedles(innerKey, "the opened key's schedule");
  AddScheduleNeedles(rekey, "the last key's schedule");

  // Everything the calls take is made now: host strings live in host memory, not on this heap.
  HostString outerText(outerKey);
  HostString sealedKeyText("crypt:" + SealedUnder(outerKey, innerKey));
  HostString rekeyText(rekey);
  HostString emptyText("");
  HostString plainText(plain);
  HostString opened("former content");
  char* sealed[3] = {nullptr, nullptr, nullptr};
  nsresult status[9] = {};
  PRBool loaded = 0;
  std::string openedTexts[2];
  openedTexts[0].reserve(plain.size());
  openedTexts[1].reserve(plain.size());
  // Straight from host memory into the room reserved above, which is then reused in place.
  // Through a temporary string the reserved block would be freed during the search (the
  // reference-counted string takes a temporary's storage over), holding whatever block of this
  // test the heap had handed out there before: the key texts of the needles above among them.
  auto keepOpened = [&opened](std::string& aInto) {
    const char* data = nullptr;
    const PRUint32 length = NS_CStringGetData(opened.Get(), &data);
    aInto.assign(data, length);
  };

  gBlocksSearched = 0;
  gLargestBlock = 0;
  gHits = 0;
  gFirstHit = nullptr;
  ztest::SetFreeObserver(&SearchFreedBlock);
  gSearching = true;
  {
    auto* tools = new CZolvaneTools();
    tools->AddRef();
    status[0] = tools->Encrypt(plainText.Get(), &sealed[0]);  // keys the suffix's schedule
    status[1] = tools->SetKey(outerText.Get(), &loaded);
    status[2] = tools->SetKey(sealedKeyText.Get(), &loaded);  // opened under the outer key
    status[3] = tools->Encrypt(plainText.Get(), &sealed[1]);
    status[4] = tools->Decrypt(sealed[1], opened.Get());
    keepOpened(openedTexts[0]);
    status[5] = tools->SetKey(rekeyText.Get(), &loaded);
    status[6] = tools->Encrypt(plainText.Get(), &sealed[2]);
    status[7] = tools->Decrypt(sealed[2], opened.Get());
    keepOpened(openedTexts[1]);
    status[8] = tools->SetKey(emptyText.Get(), &loaded);
    tools->Release();
  }
  gSearching = false;
  ztest::SetFreeObserver(nullptr);

  for (const nsresult rv : status) {
    EXPECT_EQ(rv, NS_OK);
  }
  EXPECT_EQ(openedTexts[0], plain);
  EXPECT_EQ(openedTexts[1], plain);
  for (char* block : sealed) {
    EXPECT_NE(block, nullptr);
    NS_Free(block);
  }
  // The search saw the replaced keys, the work buffers and the object's own block.
  EXPECT_GE(gBlocksSearched, 5);
  EXPECT_GE(gLargestBlock, sizeof(CZolvaneTools));
  EXPECT_EQ(gHits, 0) << "a freed block still held " << (gFirstHit ? gFirstHit : "?");
}

}  // namespace
