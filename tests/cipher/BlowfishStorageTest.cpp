// What a Blowfish leaves behind: in its storage once destroyed, and on the stack once keyed. The
// destructor's reset and the wipe of the key copy are dead stores as far as the language is
// concerned, so this file is also built with -O2 -flto together with the cipher's source (see
// CMakeLists.txt): the checks must hold where the optimiser sees everything.

#include "cipher/Blowfish.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif

// The two builds register their cases under different names.
#ifndef BLOWFISH_STORAGE_SUITE
#define BLOWFISH_STORAGE_SUITE BlowfishStorage
#endif

namespace {

static_assert(std::is_standard_layout<Blowfish>::value, "tables only, in declaration order");
static_assert(sizeof(Blowfish) == (18 + 4 * 256) * sizeof(std::uint32_t), "no other state");

std::vector<std::uint32_t> TableWords(const Blowfish& aCipher) {
  std::vector<std::uint32_t> words(aCipher.PArray(), aCipher.PArray() + 18);
  for (const auto& box : aCipher.SBoxes()) {
    words.insert(words.end(), box, box + 256);
  }
  return words;
}

std::vector<std::uint32_t> StorageWords(const unsigned char* aStorage) {
  std::vector<std::uint32_t> words(sizeof(Blowfish) / sizeof(std::uint32_t));
  std::memcpy(words.data(), aStorage, sizeof(Blowfish));
  return words;
}

TEST(BLOWFISH_STORAGE_SUITE, TablesAreTheWholeObjectInOrder) {
  alignas(Blowfish) unsigned char storage[sizeof(Blowfish)];
  Blowfish* cipher = new (storage) Blowfish;
  EXPECT_EQ(static_cast<const void*>(cipher->PArray()), static_cast<const void*>(storage));
  EXPECT_EQ(static_cast<const void*>(cipher->SBoxes()),
            static_cast<const void*>(storage + 18 * sizeof(std::uint32_t)));
  cipher->~Blowfish();
}

TEST(BLOWFISH_STORAGE_SUITE, DestructionLeavesInitialTablesNotTheSchedule) {
  const std::vector<std::uint32_t> initial = TableWords(Blowfish());

  alignas(Blowfish) unsigned char storage[sizeof(Blowfish)];
  std::memset(storage, 0xA5, sizeof(storage));
  Blowfish* cipher = new (storage) Blowfish;
  cipher->SetCipherKey("a key that must not outlive its object");
  const std::vector<std::uint32_t> keyed = StorageWords(storage);
  ASSERT_EQ(keyed, TableWords(*cipher));
  ASSERT_NE(keyed, initial);

  cipher->~Blowfish();
  // Make the test read the bytes from memory rather than from whatever the compiler believes;
  // this cannot revive stores the destructor's optimisation dropped, since they come before.
  __asm__ __volatile__("" : : "r"(storage) : "memory");

  const std::vector<std::uint32_t> after = StorageWords(storage);
  EXPECT_EQ(after, initial);
  std::size_t leftovers = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == keyed[i] && keyed[i] != initial[i]) {
      ++leftovers;
    }
  }
  EXPECT_EQ(leftovers, 0u) << "schedule words still in the storage after destruction";
}

// A key as the sealed texts join it (key text, then the key suffix), 60 bytes so that the cipher
// cuts it to 56. Static storage: the only copies on a stack are those keying makes.
constexpr char kJoinedKey[] = "key text of the caller|and the suffix that follows it!!!~~~~";
static_assert(sizeof(kJoinedKey) == 61, "60 key bytes and the terminator");

constexpr unsigned char kStackPattern = 0x5A;

struct KeyingRun {
  Blowfish* cipher;
  const char* key;
};

void* KeyOnThisStack(void* aRun) {
  const KeyingRun* run = static_cast<const KeyingRun*>(aRun);
  run->cipher->SetCipherKey(run->key);
  return nullptr;
}

// The offsets in `aStack` where some 8 consecutive bytes of `aKey` (among its first 56, the
// only ones the cipher copies) begin.
std::vector<std::size_t> KeyWindowsIn(const std::vector<unsigned char>& aStack, const char* aKey) {
  const std::size_t keyBytes = std::min<std::size_t>(std::strlen(aKey), 56);
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at + 8 <= aStack.size(); ++at) {
    for (std::size_t k = 0; k + 8 <= keyBytes; ++k) {
      if (std::memcmp(aStack.data() + at, aKey + k, 8) == 0) {
        found.push_back(at);
        break;
      }
    }
  }
  return found;
}

TEST(BLOWFISH_STORAGE_SUITE, KeyingLeavesNoKeyBytesOnTheStack) {
  // SetCipherKey runs on a thread whose stack is ours, filled with a pattern; once it has
  // returned, the stack is searched for the key. Only memory is searched: what registers or
  // their spill slots held of the schedule's words is out of reach here.
  constexpr std::size_t kStackSize = 256 * 1024;
  std::vector<unsigned char> stack(kStackSize, kStackPattern);
  std::unique_ptr<Blowfish> cipher(new Blowfish);
  KeyingRun run{cipher.get(), kJoinedKey};

  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstack(&attr, stack.data(), stack.size()), 0);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, KeyOnThisStack, &run);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
#ifdef VALGRIND_MAKE_MEM_DEFINED
  // Memcheck marks a finished thread's stack as inaccessible; the search below reads it on
  // purpose, as bytes.
  VALGRIND_MAKE_MEM_DEFINED(stack.data(), stack.size());
#endif

  // The keying did happen, and on this stack (the frames overwrote part of the pattern).
  Blowfish expected;
  expected.SetCipherKey(std::string(kJoinedKey, 56).c_str());
  EXPECT_EQ(std::memcmp(cipher->SBoxes(), expected.SBoxes(), sizeof(Blowfish::SBoxWords)), 0);
  std::size_t touched = 0;
  for (unsigned char b : stack) {
    touched += b != kStackPattern ? 1 : 0;
  }
  ASSERT_GT(touched, 0u) << "the thread did not run on the given stack";

  const std::vector<std::size_t> left = KeyWindowsIn(stack, kJoinedKey);
  EXPECT_TRUE(left.empty()) << left.size() << " places on the stack still hold 8 key bytes, the "
                            << "first at offset " << (left.empty() ? 0 : left.front());
}

}  // namespace
