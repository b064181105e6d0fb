// Show and Stamp over a library or a bundle (stamp/Stamp.h); the zip archive's side.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "Formats.h"
#include "sealing/KeySuffixSlot.h"

namespace zstamp {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50, kCentralSignature = 0x02014B50,
                        kEndSignature = 0x06054B50, kDescriptorSignature = 0x08074B50;

void PutLe32(std::string* aBytes, std::size_t aAt, std::uint32_t aValue) {
  for (int i = 0; i < 4; ++i) {
    (*aBytes)[aAt + static_cast<std::size_t>(i)] = static_cast<char>(aValue >> (8 * i));
  }
}

bool EndsWithNoCase(const std::string& aName, std::string_view aEnd) {
  if (aName.size() < aEnd.size()) {
    return false;
  }
  for (std::size_t i = 0; i < aEnd.size(); ++i) {
    const char c = aName[aName.size() - aEnd.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != aEnd[i]) {
      return false;
    }
  }
  return true;
}

// One library entry of a bundle, with the places a stamp writes.
struct Entry {
  std::string mName;
  std::size_t mData = 0;  // the stored bytes
  std::size_t mSize = 0;
  std::size_t mCrcAt[3] = {};  // local header, central header, data descriptor (0: none)
  LibrarySlot mSlot;
};

// The library entries of the bundle aBytes, each with its slot read. Refuses what a stamp could
// not keep intact: a signed bundle, ZIP64, encrypted or compressed libraries.
bool ReadBundle(std::string_view aBytes, std::vector<Entry>* aEntries, std::string* aWhy) {
  const std::size_t lowest = aBytes.size() > 65557 ? aBytes.size() - 65557 : 0;
  std::size_t end = std::string_view::npos;
  for (std::size_t at = aBytes.size() >= 22 ? aBytes.size() - 22 : 0;; --at) {
    if (aBytes.size() >= 22 && Le32(aBytes, at) == kEndSignature) {
      end = at;
      break;
    }
    if (at == lowest || aBytes.size() < 22) {
      break;
    }
  }
  if (end == std::string_view::npos) {
    *aWhy = "is not a complete zip archive (no end of central directory)";
    return false;
  }
  const unsigned count = Le16(aBytes, end + 10);
  const std::uint32_t directory = Le32(aBytes, end + 16);
  if (count == 0xFFFF || directory == 0xFFFFFFFFu) {
    *aWhy = "is a ZIP64 archive, which a bundle never is";
    return false;
  }
  std::size_t at = directory;
  for (unsigned i = 0; i < count; ++i) {
    if (!Fits(aBytes, at, 46) || Le32(aBytes, at) != kCentralSignature) {
      *aWhy = "has a damaged central directory";
      return false;
    }
    const unsigned flags = Le16(aBytes, at + 8);
    const unsigned method = Le16(aBytes, at + 10);
    const std::uint32_t stored = Le32(aBytes, at + 20);
    const std::uint32_t size = Le32(aBytes, at + 24);
    const unsigned nameLength = Le16(aBytes, at + 28);
    const unsigned extraLength = Le16(aBytes, at + 30);
    const unsigned commentLength = Le16(aBytes, at + 32);
    const std::uint32_t local = Le32(aBytes, at + 42);
    if (!Fits(aBytes, at + 46, nameLength)) {
      *aWhy = "has a damaged central directory";
      return false;
    }
    const std::string name(aBytes.substr(at + 46, nameLength));
    const bool folder = !name.empty() && name.back() == '/';
    if (name.compare(0, 9, "META-INF/") == 0 && !folder) {
      *aWhy = "is signed (it holds " + name +
              "): a stamp would break its signature; stamp the unsigned bundle, then sign it";
      return false;
    }
    if (!folder && (EndsWithNoCase(name, ".so") || EndsWithNoCase(name, ".dll"))) {
      Entry entry;
      entry.mName = name;
      if ((flags & 1u) != 0 || method != 0 || stored != size || size == 0xFFFFFFFFu) {
        *aWhy = "holds the library " + name +
                " compressed or encrypted; a bundle to be stamped stores its libraries as they "
                "are (scripts/xpi.sh makes such bundles)";
        return false;
      }
      if (!Fits(aBytes, local, 30) || Le32(aBytes, local) != kLocalSignature) {
        *aWhy = "has a damaged entry " + name;
        return false;
      }
      entry.mData = local + 30 + Le16(aBytes, local + 26) + Le16(aBytes, local + 28);
      entry.mSize = size;
      if (!Fits(aBytes, entry.mData, size)) {
        *aWhy = "has a damaged entry " + name;
        return false;
      }
      entry.mCrcAt[0] = local + 14;
      entry.mCrcAt[1] = at + 16;
      if ((flags & 8u) != 0) {
        const std::size_t descriptor = entry.mData + size;
        const bool signed_ =
            Fits(aBytes, descriptor, 4) && Le32(aBytes, descriptor) == kDescriptorSignature;
        entry.mCrcAt[2] = descriptor + (signed_ ? 4 : 0);
        if (!Fits(aBytes, entry.mCrcAt[2], 4)) {
          *aWhy = "has a damaged entry " + name;
          return false;
        }
      }
      if (!ReadLibrarySlot(aBytes.substr(entry.mData, size), "holds a library, " + name + ", that",
                           &entry.mSlot, aWhy)) {
        return false;
      }
      aEntries->push_back(std::move(entry));
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  if (aEntries->empty()) {
    *aWhy = "is a zip archive that holds no component library (*.so, *.dll)";
    return false;
  }
  return true;
}

// Every library of a bundle carries one state: all unstamped, or all stamped with one id.
bool Agree(const std::vector<Entry>& aEntries, std::string* aWhy) {
  const Entry& first = aEntries.front();
  for (const Entry& each : aEntries) {
    if (each.mSlot.mStamped != first.mSlot.mStamped || each.mSlot.mId != first.mSlot.mId) {
      const auto said = [](const Entry& aEntry) {
        return aEntry.mName + (aEntry.mSlot.mStamped ? " carries key suffix id " + aEntry.mSlot.mId
                                                     : " is unstamped");
      };
      *aWhy = "has libraries that disagree: " + said(first) + ", " + said(each) +
              "; take the bundle again from one build";
      return false;
    }
  }
  return true;
}

std::string AlreadyStamped(const std::string& aId) {
  return "is stamped already (key suffix id " + aId + "); give --restamp to replace its key suffix";
}

}  // namespace

bool IsZip(std::string_view aBytes) { return aBytes.substr(0, 4) == "PK\x03\x04"; }

std::uint32_t Crc32(const unsigned char* aBytes, std::size_t aSize) {
  static const auto table = [] {
    struct Table {
      std::uint32_t mRow[256];
    } t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t.mRow[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < aSize; ++i) {
    crc = table.mRow[(crc ^ aBytes[i]) & 0xFFu] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

bool Show(std::string_view aBytes, std::vector<LibraryState>* aStates, std::string* aWhy) {
  if (IsZip(aBytes)) {
    std::vector<Entry> entries;
    std::string why;
    if (!ReadBundle(aBytes, &entries, &why)) {
      *aWhy = "the bundle " + why;
      return false;
    }
    for (const Entry& each : entries) {
      aStates->push_back({each.mName, each.mSlot.mStamped, each.mSlot.mId, std::string()});
    }
    return true;
  }
  LibrarySlot slot;
  if (!ReadLibrarySlot(aBytes, "the file", &slot, aWhy)) {
    return false;
  }
  aStates->push_back({std::string(), slot.mStamped, slot.mId, std::string()});
  return true;
}

bool Stamp(std::string* aBytes, std::string_view aSuffix, bool aRestamp,
           std::vector<LibraryState>* aStates, std::string* aWhy) {
  const std::string id = zsealing::KeySuffixId(aSuffix);
  if (!IsZip(*aBytes)) {
    LibrarySlot slot;
    if (!ReadLibrarySlot(*aBytes, "the file", &slot, aWhy)) {
      return false;
    }
    if (slot.mStamped && !aRestamp) {
      *aWhy = "the library " + AlreadyStamped(slot.mId);
      return false;
    }
    StampLibrarySlot(&(*aBytes)[0], aBytes->size(), slot, aSuffix);
    aStates->push_back({std::string(), true, id, slot.mId});
    return true;
  }
  std::vector<Entry> entries;
  std::string why;
  if (!ReadBundle(*aBytes, &entries, &why) || !Agree(entries, &why)) {
    *aWhy = "the bundle " + why;
    return false;
  }
  if (entries.front().mSlot.mStamped && !aRestamp) {
    *aWhy = "the bundle " + AlreadyStamped(entries.front().mSlot.mId);
    return false;
  }
  for (const Entry& each : entries) {
    char* data = &(*aBytes)[each.mData];
    StampLibrarySlot(data, each.mSize, each.mSlot, aSuffix);
    const std::uint32_t crc = Crc32(reinterpret_cast<const unsigned char*>(data), each.mSize);
    for (const std::size_t at : each.mCrcAt) {
      if (at != 0) {
        PutLe32(aBytes, at, crc);
      }
    }
    aStates->push_back({each.mName, true, id, each.mSlot.mId});
  }
  return true;
}

}  // namespace zstamp
