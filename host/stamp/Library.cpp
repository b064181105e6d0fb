// One library file's slot: the ELF and PE checks and the PE checksum (Formats.h).
#include <cstring>

#include "Formats.h"
#include "sealing/KeySuffixSlot.h"

namespace zstamp {

namespace {

std::uint64_t Le64(std::string_view aBytes, std::size_t aAt) {
  return Le32(aBytes, aAt) | static_cast<std::uint64_t>(Le32(aBytes, aAt + 4)) << 32;
}

// True when [aAt, aAt + the slot) lies in [aStart, aStart + aSize).
bool SlotWithin(std::size_t aAt, std::uint64_t aStart, std::uint64_t aSize) {
  return aAt >= aStart && aAt + zsealing::kKeySuffixSlotSize <= aStart + aSize;
}

// ELF: a shared object of x86-64 (ELFCLASS64, EM_X86_64) or i386 (ELFCLASS32, EM_386), little
// endian, whose slot lies in a loaded segment without write permission.
bool CheckElf(std::string_view aBytes, std::size_t aAt, std::string* aWhy) {
  constexpr unsigned kEtDyn = 3, kEm386 = 3, kEmX8664 = 62, kPtLoad = 1, kPfW = 2;
  if (aBytes.size() < 64 || aBytes[5] != 1) {
    *aWhy = "is an ELF file, but not a little-endian one";
    return false;
  }
  const bool wide = aBytes[4] == 2;
  const unsigned machine = Le16(aBytes, 18);
  if (Le16(aBytes, 16) != kEtDyn || (wide ? machine != kEmX8664 : machine != kEm386) ||
      (aBytes[4] != 1 && !wide)) {
    *aWhy = "is an ELF file, but not a shared object of x86-64 or i386";
    return false;
  }
  const std::uint64_t phoff = wide ? Le64(aBytes, 32) : Le32(aBytes, 28);
  const unsigned phentsize = Le16(aBytes, wide ? 54 : 42);
  const unsigned phnum = Le16(aBytes, wide ? 56 : 44);
  if (phentsize < (wide ? 56u : 32u) || !Fits(aBytes, phoff, std::uint64_t{phentsize} * phnum)) {
    *aWhy = "is an ELF file whose program headers lie outside it";
    return false;
  }
  for (unsigned i = 0; i < phnum; ++i) {
    const std::size_t at = static_cast<std::size_t>(phoff) + std::size_t{i} * phentsize;
    const unsigned type = Le32(aBytes, at);
    const unsigned flags = Le32(aBytes, at + (wide ? 4 : 24));
    const std::uint64_t offset = wide ? Le64(aBytes, at + 8) : Le32(aBytes, at + 4);
    const std::uint64_t filesz = wide ? Le64(aBytes, at + 32) : Le32(aBytes, at + 16);
    if (type == kPtLoad && SlotWithin(aAt, offset, filesz)) {
      if ((flags & kPfW) != 0) {
        break;
      }
      return true;
    }
  }
  *aWhy = "has its key suffix slot outside the library's read-only data";
  return false;
}

// PE: a PE32 DLL for i386 whose slot lies in a section without write permission.
bool CheckPe(std::string_view aBytes, std::size_t aAt, std::string* aWhy) {
  constexpr unsigned kI386 = 0x14C, kDll = 0x2000, kPe32 = 0x10B;
  constexpr std::uint32_t kScnMemWrite = 0x80000000u;
  const std::uint32_t pe = aBytes.size() >= 0x40 ? Le32(aBytes, 0x3C) : 0;
  if (!Fits(aBytes, pe, 24) || aBytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    *aWhy = "begins as a Windows program does, but has no PE header";
    return false;
  }
  const std::size_t optional = pe + 24;
  const unsigned sections = Le16(aBytes, pe + 6);
  const unsigned optionalSize = Le16(aBytes, pe + 20);
  if (Le16(aBytes, pe + 4) != kI386 || (Le16(aBytes, pe + 22) & kDll) == 0 || optionalSize < 96 ||
      !Fits(aBytes, optional, optionalSize) || Le16(aBytes, optional) != kPe32) {
    *aWhy = "is a PE file, but not a 32-bit DLL for i386";
    return false;
  }
  const std::size_t table = optional + optionalSize;
  if (!Fits(aBytes, table, std::uint64_t{sections} * 40)) {
    *aWhy = "is a PE file whose section table lies outside it";
    return false;
  }
  for (unsigned i = 0; i < sections; ++i) {
    const std::size_t at = table + std::size_t{i} * 40;
    if (SlotWithin(aAt, Le32(aBytes, at + 20), Le32(aBytes, at + 16))) {
      if ((Le32(aBytes, at + 36) & kScnMemWrite) != 0) {
        break;
      }
      return true;
    }
  }
  *aWhy = "has its key suffix slot outside the library's read-only data";
  return false;
}

// The PE checksum: the file's 16-bit words summed with end-around carry, the checksum field
// counted as zero, plus the file's length.
std::uint32_t PeChecksum(const unsigned char* aBytes, std::size_t aSize, std::size_t aFieldAt) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < aSize; i += 2) {
    std::uint32_t word = aBytes[i];
    if (i + 1 < aSize) {
      word |= static_cast<std::uint32_t>(aBytes[i + 1]) << 8;
    }
    if (i >= aFieldAt && i < aFieldAt + 4) {
      word = 0;
    }
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + aSize);
}

}  // namespace

bool ReadLibrarySlot(std::string_view aBytes, const std::string& aName, LibrarySlot* aSlot,
                     std::string* aWhy) {
  const bool elf = aBytes.substr(0, 4) ==
                   "\x7f"
                   "ELF";
  const bool pe = aBytes.substr(0, 2) == "MZ";
  if (!elf && !pe) {
    *aWhy = aName + " is neither a component library (ELF shared object, Windows DLL) nor a bundle";
    return false;
  }
  unsigned char marker[zsealing::kKeySuffixSlotMarkerSize];
  zsealing::KeySuffixSlotMarker(marker);
  const std::string_view needle(reinterpret_cast<const char*>(marker), sizeof marker);
  const std::size_t at = aBytes.find(needle);
  if (at == std::string_view::npos) {
    *aWhy = aName +
            " has no key suffix slot: it is not a ZolvaneTools component library, or one "
            "built before libraries could be stamped";
    return false;
  }
  if (aBytes.find(needle, at + 1) != std::string_view::npos) {
    *aWhy = aName +
            " has more than one key suffix slot, so which one the library reads cannot "
            "be told: it is not a library as the build makes it";
    return false;
  }
  if (!Fits(aBytes, at, zsealing::kKeySuffixSlotSize)) {
    *aWhy = aName + " ends inside its key suffix slot";
    return false;
  }
  std::string why;
  if (elf ? !CheckElf(aBytes, at, &why) : !CheckPe(aBytes, at, &why)) {
    *aWhy = aName + " " + why;
    return false;
  }
  std::string_view suffix;
  const zsealing::SlotState state = zsealing::ReadKeySuffixSlot(
      reinterpret_cast<const unsigned char*>(aBytes.data()) + at, &suffix);
  if (state == zsealing::SlotState::kDamaged) {
    *aWhy = aName +
            " has a damaged key suffix slot (its state, characters or check do not "
            "agree): rebuild it or take it again from the unstamped build";
    return false;
  }
  aSlot->mPe = pe;
  aSlot->mAt = at;
  aSlot->mStamped = state == zsealing::SlotState::kStamped;
  aSlot->mId = aSlot->mStamped ? zsealing::KeySuffixId(suffix) : std::string();
  return true;
}

void StampLibrarySlot(char* aBytes, std::size_t aSize, const LibrarySlot& aSlot,
                      std::string_view aSuffix) {
  auto* bytes = reinterpret_cast<unsigned char*>(aBytes);
  zsealing::StampKeySuffixSlot(bytes + aSlot.mAt, aSuffix);
  if (aSlot.mPe) {
    const std::string_view view(aBytes, aSize);
    const std::size_t fieldAt = Le32(view, 0x3C) + 24 + 64;
    const std::uint32_t sum = PeChecksum(bytes, aSize, fieldAt);
    for (int i = 0; i < 4; ++i) {
      bytes[fieldAt + static_cast<std::size_t>(i)] = static_cast<unsigned char>(sum >> (8 * i));
    }
  }
}

}  // namespace zstamp
