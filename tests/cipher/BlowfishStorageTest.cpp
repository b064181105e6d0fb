// What a destroyed Blowfish leaves in its storage. The destructor's reset is a dead store as far
// as the language is concerned, so this file is also built with -O2 -flto together with the
// cipher's source (see CMakeLists.txt): the check must hold where the optimiser sees everything.

#include "cipher/Blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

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

}  // namespace
