// Reading the key suffix slot; the contracts are in KeySuffix.h.
#include "KeySuffix.h"

const zsealing::KeySuffixSlot& LinkedKeySuffixSlot() noexcept {
  const zsealing::KeySuffixSlot* slot = &kZolvaneKeySuffixSlot;
  // The definition's bytes are those of the unstamped slot; the file's differ once stamped.
  __asm__("" : "+r"(slot));
  return *slot;
}

std::string_view KeySuffixOf(const zsealing::KeySuffixSlot& aSlot) noexcept {
  std::string_view suffix;
  if (zsealing::ReadKeySuffixSlot(reinterpret_cast<const unsigned char*>(&aSlot), &suffix) !=
      zsealing::SlotState::kStamped) {
    return std::string_view();
  }
  return suffix;
}
