// The key suffix: one library-wide setting joined to every key text before the cipher is keyed.
//
// It lives in the key suffix slot (sealing/KeySuffixSlot.h has the layout): 70 bytes of this
// library's read-only data, kZolvaneKeySuffixSlot, found in the file by their marker. The module
// is linked with the slot unstamped (KeySuffixSlot.cpp) and the suffix is written into the linked
// file: by the build itself from ZOLVANE_KEY_SUFFIX_FILE, as its post-link step, or later by
// `zolvane stamp`, which use the same stamping code. The suffix is thus never a constant of the
// code: it is read at run time, through LinkedKeySuffixSlot, from bytes the compiler did not see.
//
// The static library the tests, benchmarks and fuzz targets link (zcomponent) carries a slot
// stamped when it is built, generated at configure time from the suffix file into the build tree
// (cmake/ZolvaneKeySuffix.cmake), without the marker.
//
// An unstamped (or damaged) slot seals nothing: NSGetModule refuses to make the module, and an
// object made all the same answers every operation NS_ERROR_NOT_INITIALIZED.
//
// Read-only for the life of the process; any number of threads may read it.
#ifndef ZOLVANE_COMPONENT_KEYSUFFIX_H
#define ZOLVANE_COMPONENT_KEYSUFFIX_H

#include <string_view>

#include "sealing/KeySuffixSlot.h"

// The slot this library is linked with.
extern const zsealing::KeySuffixSlot kZolvaneKeySuffixSlot;

// kZolvaneKeySuffixSlot, through a pointer the compiler cannot see through, so that every read
// of it reads the bytes the file holds (a stamp writes them after the link).
const zsealing::KeySuffixSlot& LinkedKeySuffixSlot() noexcept;

// The 45 characters of a stamped aSlot (a view into it); empty when it is unstamped or damaged.
std::string_view KeySuffixOf(const zsealing::KeySuffixSlot& aSlot) noexcept;

#endif  // ZOLVANE_COMPONENT_KEYSUFFIX_H
