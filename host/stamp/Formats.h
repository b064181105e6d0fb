// The stamping library's own view of the formats: one library file's slot (ELF or PE), and the
// bundle's entries. Internal to host/stamp; the contracts users see are in stamp/Stamp.h.
#ifndef ZOLVANE_HOST_STAMP_FORMATS_H
#define ZOLVANE_HOST_STAMP_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stamp/Stamp.h"

namespace zstamp {

// The one key suffix slot of a library, where it is and what it says.
struct LibrarySlot {
  bool mPe = false;     // a DLL, whose checksum a stamp renews
  std::size_t mAt = 0;  // offset of the slot in the file
  bool mStamped = false;
  std::string mId;  // when stamped
};

// Finds and judges the slot of the library file aBytes: an ELF shared object of x86-64 or
// i386, or a PE32 i386 DLL, with exactly one slot, in data loaded read-only, not damaged.
// aName names the file in *aWhy.
bool ReadLibrarySlot(std::string_view aBytes, const std::string& aName, LibrarySlot* aSlot,
                     std::string* aWhy);

// Writes aSuffix into the slot found by ReadLibrarySlot, and renews a DLL's checksum.
void StampLibrarySlot(char* aBytes, std::size_t aSize, const LibrarySlot& aSlot,
                      std::string_view aSuffix);

// Little-endian fields of a file's bytes; the caller has checked they lie inside (Fits).
inline std::uint32_t Le16(std::string_view aBytes, std::size_t aAt) {
  const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data()) + aAt;
  return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

inline std::uint32_t Le32(std::string_view aBytes, std::size_t aAt) {
  return Le16(aBytes, aAt) | Le16(aBytes, aAt + 2) << 16;
}

// True when aSize bytes from aAt lie inside aBytes.
inline bool Fits(std::string_view aBytes, std::uint64_t aAt, std::uint64_t aSize) {
  return aAt <= aBytes.size() && aSize <= aBytes.size() - aAt;
}

// True when aBytes begins as a zip archive does.
bool IsZip(std::string_view aBytes);

// The CRC-32 of zip archives (the reflected polynomial 0xEDB88320).
std::uint32_t Crc32(const unsigned char* aBytes, std::size_t aSize);

}  // namespace zstamp

#endif  // ZOLVANE_HOST_STAMP_FORMATS_H
