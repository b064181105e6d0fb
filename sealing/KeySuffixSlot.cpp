// The key suffix slot's bytes; the layout and the contracts are in sealing/KeySuffixSlot.h.
#include "sealing/KeySuffixSlot.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "digest/Sha1.h"
#include "sealing/SealedText.h"

namespace zsealing {

namespace {

// Read through a volatile, so that the unmasked marker is never a constant of this program.
volatile unsigned char gMarkerMask = kKeySuffixSlotMarkerMask;

void CheckOf(const unsigned char* aSuffix, unsigned char aCheck[kKeySuffixSlotCheckSize]) {
  SHA1 sha;
  sha.AddBytes(aSuffix, static_cast<unsigned int>(kKeySuffixLength));
  unsigned int words[5];
  sha.TakeDigest(words);
  zbytes::StoreBe32(aCheck, words[0]);
  zbytes::StoreBe32(aCheck + 4, words[1]);
}

bool AllZero(const unsigned char* aBytes, std::size_t aSize) {
  for (std::size_t i = 0; i < aSize; ++i) {
    if (aBytes[i] != 0) {
      return false;
    }
  }
  return true;
}

constexpr std::size_t kStateAt = offsetof(KeySuffixSlot, mState);
constexpr std::size_t kSuffixAt = offsetof(KeySuffixSlot, mSuffix);
constexpr std::size_t kCheckAt = offsetof(KeySuffixSlot, mCheck);

}  // namespace

void KeySuffixSlotMarker(unsigned char aOut[kKeySuffixSlotMarkerSize]) noexcept {
  for (std::size_t i = 0; i < kKeySuffixSlotMarkerSize; ++i) {
    aOut[i] = static_cast<unsigned char>(kKeySuffixSlotMaskedMarker[i] ^ gMarkerMask);
  }
}

bool IsKeySuffix(std::string_view aSuffix) noexcept {
  if (aSuffix.size() != kKeySuffixLength) {
    return false;
  }
  for (const char c : aSuffix) {
    if (c < 0x20 || c > 0x7E) {
      return false;
    }
  }
  return true;
}

SlotState ReadKeySuffixSlot(const unsigned char* aSlot, std::string_view* aSuffix) noexcept {
  const unsigned char state = aSlot[kStateAt];
  if (state == kSlotUnstamped) {
    return AllZero(aSlot + kSuffixAt, kKeySuffixLength + kKeySuffixSlotCheckSize)
               ? SlotState::kUnstamped
               : SlotState::kDamaged;
  }
  const std::string_view suffix(reinterpret_cast<const char*>(aSlot + kSuffixAt), kKeySuffixLength);
  if (state != kSlotStamped || !IsKeySuffix(suffix)) {
    return SlotState::kDamaged;
  }
  unsigned char check[kKeySuffixSlotCheckSize];
  CheckOf(aSlot + kSuffixAt, check);
  if (std::memcmp(check, aSlot + kCheckAt, sizeof check) != 0) {
    return SlotState::kDamaged;
  }
  if (aSuffix != nullptr) {
    *aSuffix = suffix;
  }
  return SlotState::kStamped;
}

void StampKeySuffixSlot(unsigned char* aSlot, std::string_view aSuffix) noexcept {
  aSlot[kStateAt] = kSlotStamped;
  std::memcpy(aSlot + kSuffixAt, aSuffix.data(), kKeySuffixLength);
  CheckOf(aSlot + kSuffixAt, aSlot + kCheckAt);
}

std::string KeySuffixId(std::string_view aSuffix) {
  std::string sealed;
  SealText(std::string_view(), aSuffix, std::string_view(), sealed);
  sealed.resize(kKeySuffixIdDigits);
  return sealed;
}

}  // namespace zsealing
