// The key suffix slot: where a component library carries its key suffix, so that one build can
// be given a deployment's suffix when it is installed, by writing these bytes of the file.
//
// The slot is 70 bytes of the library's read-only data, in this order:
//
//   offset  size  what
//        0    16  the marker: the bytes of kKeySuffixSlotMarker (below), which occur nowhere
//                 else in a component library, so that a stamper finds the slot by searching
//                 the file for them; every copy of the library (stripped, in a bundle) keeps them
//       16     1  the state: kSlotUnstamped (0x00) as built without a suffix, kSlotStamped
//                 (0x5A) once a suffix is written; any other value is a damaged slot
//       17    45  the suffix: 45 printable ASCII characters (0x20..0x7E); zeros when unstamped
//       62     8  the check: the first 8 bytes of SHA-1 over the 45 characters; zeros when
//                 unstamped
//
// The marker is kept here only XORed with kKeySuffixSlotMarkerMask, and unmasked at run time
// by KeySuffixSlotMarker: a program that stamps libraries thus never carries the marker itself,
// and only the component's slot does. The component's slot definition takes it from
// UnstampedKeySuffixSlot(), which unmasks it at compile time.
//
// A stamp writes bytes 16..69 and nothing else; the library's length, its other bytes, its
// build-id and its time stamp stay those of the link (a DLL's PE checksum, over the whole file,
// is then computed again by the stamper). A library stamped from a suffix file is therefore
// byte for byte the library built from that file.
//
// Everything here works on bytes: no file, no platform, no allocation but KeySuffixId's.
#ifndef ZOLVANE_SEALING_KEYSUFFIXSLOT_H
#define ZOLVANE_SEALING_KEYSUFFIXSLOT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zsealing {

// clang-format off
//   kKeySuffixLength          45  characters of a key suffix
//   kKeySuffixSlotMarkerSize  16  bytes of the marker
//   kKeySuffixSlotCheckSize    8  bytes of the check
//   kKeySuffixSlotSize        70  bytes of the whole slot
//   kKeySuffixIdDigits        16  hex digits of a key suffix id
inline constexpr std::size_t kKeySuffixLength = 45;
inline constexpr std::size_t kKeySuffixSlotMarkerSize = 16;
inline constexpr std::size_t kKeySuffixSlotCheckSize = 8;
inline constexpr std::size_t kKeySuffixSlotSize = 70;
inline constexpr std::size_t kKeySuffixIdDigits = 16;
inline constexpr unsigned char kSlotUnstamped = 0x00;
inline constexpr unsigned char kSlotStamped = 0x5A;
// clang-format on

struct KeySuffixSlot {
  unsigned char mMarker[kKeySuffixSlotMarkerSize];
  unsigned char mState;
  unsigned char mSuffix[kKeySuffixLength];
  unsigned char mCheck[kKeySuffixSlotCheckSize];
};
static_assert(sizeof(KeySuffixSlot) == kKeySuffixSlotSize, "the slot has no padding");

// The marker, each byte XORed with kKeySuffixSlotMarkerMask (16 random bytes, fixed for good:
// libraries of every build are found by them).
inline constexpr unsigned char kKeySuffixSlotMarkerMask = 0xC3;
inline constexpr unsigned char kKeySuffixSlotMaskedMarker[kKeySuffixSlotMarkerSize] = {
    0xFA, 0xC8, 0x3E, 0x51, 0x81, 0xB6, 0xBA, 0x6E, 0x86, 0x1F, 0xC3, 0x15, 0x85, 0x59, 0x39, 0x2C};

// The slot as the component is built with it: the marker, unstamped, zeros. Evaluated at compile
// time for the component's definition only.
constexpr KeySuffixSlot UnstampedKeySuffixSlot() {
  KeySuffixSlot slot{};
  for (std::size_t i = 0; i < kKeySuffixSlotMarkerSize; ++i) {
    slot.mMarker[i] =
        static_cast<unsigned char>(kKeySuffixSlotMaskedMarker[i] ^ kKeySuffixSlotMarkerMask);
  }
  slot.mState = kSlotUnstamped;
  return slot;
}

// Writes the marker into aOut, unmasked at run time (the mask is read through a volatile, so the
// compiler cannot fold the marker into this program's data).
void KeySuffixSlotMarker(unsigned char aOut[kKeySuffixSlotMarkerSize]) noexcept;

// True when aSuffix is a key suffix: exactly 45 bytes, each 0x20..0x7E.
bool IsKeySuffix(std::string_view aSuffix) noexcept;

// What a slot holds.
enum class SlotState {
  kUnstamped,  // state kSlotUnstamped
  kStamped,    // state kSlotStamped, 45 printable characters, and a check that matches them
  kDamaged,    // anything else: another state byte, characters that are not printable, a
               // check that does not match, or characters in an unstamped slot
};

// Reads the 70 bytes at aSlot (the marker is not looked at). For kStamped, *aSuffix (if not
// null) views the 45 characters inside aSlot; otherwise it is left as it was.
SlotState ReadKeySuffixSlot(const unsigned char* aSlot, std::string_view* aSuffix) noexcept;

// Writes aSuffix (IsKeySuffix must hold) into the 70 bytes at aSlot: the state, the 45
// characters and their check; the marker is left as it is.
void StampKeySuffixSlot(unsigned char* aSlot, std::string_view aSuffix) noexcept;

// The key suffix id of aSuffix: the first 16 lowercase hex digits of the empty text sealed under
// the empty key (the first cipher block of its frame under the suffix alone), which is what
// `zolvane --version` prints for a library stamped or built with it. Throws std::bad_alloc.
std::string KeySuffixId(std::string_view aSuffix);

}  // namespace zsealing

#endif  // ZOLVANE_SEALING_KEYSUFFIXSLOT_H
