// The kept key schedule; the contract is in sealing/SealingKey.h.
#include "sealing/SealingKey.h"

#include <algorithm>
#include <cstring>

#include "bytes/SecureWipe.h"

namespace zsealing {

namespace {

// The cipher reads at most this many key bytes; nothing of the joined key beyond them matters.
constexpr std::size_t kCipherKeyLimit = 56;

}  // namespace

void SealingKey::Load(std::string_view aKeyText, std::string_view aKeySuffix) noexcept {
  // Only the first 56 bytes of the join can reach the cipher, so only they are joined, on the
  // stack, and wiped afterwards: the schedule is that of handing the whole join to SetCipherKey,
  // without a heap copy of key material.
  char joined[kCipherKeyLimit + 1];
  const std::size_t keyPart = std::min(aKeyText.size(), kCipherKeyLimit);
  if (keyPart != 0) {
    std::memcpy(joined, aKeyText.data(), keyPart);
  }
  const std::size_t suffixPart = std::min(aKeySuffix.size(), kCipherKeyLimit - keyPart);
  if (suffixPart != 0) {
    std::memcpy(joined + keyPart, aKeySuffix.data(), suffixPart);
  }
  joined[keyPart + suffixPart] = '\0';
  mCipher.SetCipherKey(joined);
  zbytes::SecureWipe(joined, sizeof joined);
  mLoaded = true;
}

void SealingKey::Unload() noexcept {
  mCipher.ResetTables();
  mLoaded = false;
}

}  // namespace zsealing
