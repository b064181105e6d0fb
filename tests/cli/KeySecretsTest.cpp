// No key zolvane handles is left in memory it gives back: the key a sealed key opens to is
// wiped before its block is freed, and keygen's new key is wiped from the stack it was made
// on. The program's key code runs in this process against the built component (loaded as the
// program loads it), so that every block it frees is searched as it goes: those of this heap
// (the test toolkit's free observer) and those of the host's allocator, the host strings'
// buffers among them (the test build of the host library). Keygen runs on a thread whose
// stack is a block of this test's, searched once it is done.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(aBlock, aSize) ((void)(aBlock), (void)(aSize))
#endif

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "Keys.h"
#include "ToolsHost.h"
#include "ZolvaneHostTesting.h"
#include "support/TestAllocator.h"

namespace {

// Needles of 8 bytes, every run of the secret: a block holding any part of it is found.
constexpr std::size_t kNeedle = 8;
constexpr std::size_t kMaxNeedles = 64;
unsigned char gNeedles[kMaxNeedles][kNeedle];
std::size_t gNeedleCount = 0;
bool gSearching = false;
long gBlocksSearched = 0;
long gHits = 0;

void SetNeedles(const std::string& aSecret) {
  gNeedleCount = 0;
  for (std::size_t at = 0; at + kNeedle <= aSecret.size() && gNeedleCount < kMaxNeedles; ++at) {
    std::memcpy(gNeedles[gNeedleCount++], aSecret.data() + at, kNeedle);
  }
}

long Hits(const void* aBlock, std::size_t aSize) {
  long hits = 0;
  for (std::size_t i = 0; i < gNeedleCount; ++i) {
    hits += memmem(aBlock, aSize, gNeedles[i], kNeedle) != nullptr;
  }
  return hits;
}

// Runs inside free() or NS_Free(): allocates nothing.
void SearchFreedBlock(const void* aBlock, std::size_t aSize) {
  if (gSearching) {
    ++gBlocksSearched;
    gHits += Hits(aBlock, aSize);
  }
}

TEST(KeySecretsTest, TheKeyASealedKeyOpensToIsWipedBeforeItsBlockIsFreed) {
  ZTEST_NEEDS_OWN_ALLOCATOR();
  // Nothing in it that the program's own words hold ("sealed key", "the key").
  const std::string inner = "inner 5b0e93c7a14f28d6 e1f0a27c93b45d68 9c04";
  zolvane_cli::ToolsHost host;
  std::string why;
  ASSERT_TRUE(host.Start(ZOLVANE_TEST_COMPONENT, &why)) << why;
  std::string key = "crypt:";
  {
    std::unique_ptr<zolvane_cli::Tools> sealer = host.Create(&why);
    ASSERT_NE(sealer, nullptr) << why;
    ASSERT_EQ(sealer->Encrypt(inner, &key), NS_OK);  // under the empty key
  }
  std::unique_ptr<zolvane_cli::Tools> fresh = host.Create(&why);
  ASSERT_NE(fresh, nullptr) << why;
  zolvane_cli::KeyVerdict verdict;
  verdict.mWarnings.reserve(4);
  const std::string name = "--key";
  SetNeedles(inner);

  gBlocksSearched = 0;
  gHits = 0;
  ztest::SetFreeObserver(&SearchFreedBlock);
  ZolvaneHost_SetFreeObserver(&SearchFreedBlock);
  gSearching = true;
  zolvane_cli::JudgeSealedKey(*fresh, key, name, zolvane_cli::KeyUse::kSeal, false, &verdict);
  fresh.reset();  // the object that opened it, and its last Release
  gSearching = false;
  ZolvaneHost_SetFreeObserver(nullptr);
  ztest::SetFreeObserver(nullptr);

  EXPECT_EQ(verdict.mRefusal, "");
  EXPECT_TRUE(verdict.mWarnings.empty());
  EXPECT_GE(gBlocksSearched, 1);
  EXPECT_EQ(gHits, 0) << "a freed block still held the key the sealed key opens to";
}

struct Keygen {
  std::string mPath;
  std::string mWhy;
  zolvane_cli::KeygenOutcome mOutcome = zolvane_cli::KeygenOutcome::kCannotCreate;
};

void* RunKeygen(void* aKeygen) {
  auto* keygen = static_cast<Keygen*>(aKeygen);
  keygen->mOutcome = zolvane_cli::WriteNewKey(keygen->mPath, &keygen->mWhy);
  return nullptr;
}

TEST(KeySecretsTest, KeygenLeavesNoKeyOnTheStackItRanOn) {
  char folder[] = "/tmp/zolvane-keygen-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Keygen keygen;
  keygen.mPath = std::string(folder) + "/key";
  keygen.mWhy.reserve(256);

  constexpr std::size_t kStack = 256 * 1024;
  void* stack = nullptr;
  ASSERT_EQ(posix_memalign(&stack, 4096, kStack), 0);
  std::memset(stack, 0, kStack);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstack(&attributes, stack, kStack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, &RunKeygen, &keygen), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);

  ASSERT_EQ(keygen.mOutcome, zolvane_cli::KeygenOutcome::kWritten) << keygen.mWhy;
  std::string key;
  std::getline(std::ifstream(keygen.mPath), key);
  ASSERT_EQ(key.size(), zolvane_cli::kKeygenCharacters);
  SetNeedles(key);
  // valgrind keeps a finished thread's stack below its last frame unaddressable; the search
  // reads what is left there on purpose.
  VALGRIND_MAKE_MEM_DEFINED(stack, kStack);
  const long hits = Hits(stack, kStack);
  free(stack);
  unlink(keygen.mPath.c_str());
  rmdir(folder);
  EXPECT_EQ(hits, 0) << "the stack keygen ran on still holds the new key";
}

}  // namespace
