// The decoded value's own operations: names, IIDs, constants' values, and the lookups of
// a Typelib (entries, descriptors, one chain of parents). Contract: ZolvaneTypelib.h.
#include <cstdio>
#include <ostream>
#include <utility>

#include "ZolvaneTypelib.h"

namespace zolvane::typelib {

namespace {

bool IsSignedTag(Tag aTag) {
  return aTag == Tag::kInt8 || aTag == Tag::kInt16 || aTag == Tag::kInt32 || aTag == Tag::kInt64;
}

}  // namespace

// Copies the text into storage of its own, so the name does not depend on the caller's buffer.
Name::Name(std::string_view aText)
    : mText(std::make_shared<const std::string>(aText)), mLength(aText.size()) {}

// Shares aText instead of copying it, which lets the names of one pool refer to a single copy. The
// caller must keep aStart and aLength within the text, as nothing checks them here.
Name::Name(std::shared_ptr<const std::string> aText, std::size_t aStart, std::size_t aLength)
    : mText(std::move(aText)), mStart(aStart), mLength(aLength) {}

// A default-made Name has no text and gives an empty view. Any other view stays valid only while
// some Name or other owner keeps the shared text alive.
std::string_view Name::View() const {
  if (!mText) {
    return std::string_view();
  }
  return std::string_view(mText->data() + mStart, mLength);
}

std::ostream& operator<<(std::ostream& aStream, const Name& aName) {
  return aStream << aName.View();
}

std::string Iid::ToString() const {
  // The text takes 32 hex digits, 4 dashes and the closing NUL, 37 bytes in all.
  char buf[40];
  const auto& b = bytes;
  std::snprintf(buf, sizeof buf,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return buf;
}

std::optional<Iid> Iid::Parse(const std::string& aText) {
  std::string t = aText;
  // Braces are dropped only as a pair around exactly 36 characters; a single brace fails the
  // length or digit checks.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') {
    t = t.substr(1, 36);
  }
  if (t.size() != 36) {
    return std::nullopt;
  }
  Iid iid;
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (t[i] != '-') {
        return std::nullopt;
      }
      continue;
    }
    char c = t[i];
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) {
      return std::nullopt;
    }
    // n counts hex digits, not characters, so two digits share a byte with the high one first:
    // "a7" makes 0x0a, then 0xa7. The 36 characters less 4 dashes give 32 digits, which fill
    // exactly 16 bytes.
    auto& b = iid.bytes[n / 2];
    b = static_cast<std::uint8_t>((b << 4) | v);
    ++n;
  }
  return iid;
}

bool Iid::IsZero() const {
  for (auto b : bytes) {
    if (b) {
      return false;
    }
  }
  return true;
}

std::string ConstDescriptor::ValueText() const {
  if (IsSignedTag(type.GetTag())) {
    unsigned width = 8;
    switch (type.GetTag()) {
      case Tag::kInt8:
        width = 1;
        break;
      case Tag::kInt16:
        width = 2;
        break;
      case Tag::kInt32:
        width = 4;
        break;
      default:
        break;
    }
    // For a one-byte value the sign is 0x80 and the mask 0xff. Bits 0xff give a magnitude of 0 +
    // 1, so "-1", and 0x80 gives 0x7f + 1, so "-128".
    std::uint64_t sign = std::uint64_t{1} << (width * 8 - 1);
    std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : (sign << 1) - 1;
    if (bits & sign) {
      // Two's complement of the stored width, without an out-of-range conversion.
      std::uint64_t magnitude = ((~bits) & mask) + 1;
      return "-" + std::to_string(magnitude);
    }
  }
  return std::to_string(bits);
}

const DirectoryEntry* Typelib::EntryAt(std::size_t aIndex) const {
  // Indexes are 1-based and 0 stands for none, so the last valid one equals directory.size().
  if (aIndex == 0 || aIndex > directory.size()) {
    return nullptr;
  }
  return &directory[aIndex - 1];
}

const InterfaceDescriptor* Typelib::DescriptorOf(const DirectoryEntry& aEntry) const {
  if (!aEntry.descriptor || *aEntry.descriptor >= descriptors.size()) {
    return nullptr;
  }
  return &descriptors[*aEntry.descriptor];
}

const DirectoryEntry* Typelib::FindByName(std::string_view aName) const {
  for (const auto& e : directory) {
    if (e.name == aName) {
      return &e;
    }
  }
  return nullptr;
}

// Counts the methods of all ancestors but not the entry's own, which makes it the entry's first
// slot. No value means the chain is broken, circular or not fully described.
std::optional<std::size_t> Typelib::InheritedMethodCount(const DirectoryEntry& aEntry) const {
  const InterfaceDescriptor* d = DescriptorOf(aEntry);
  if (!d) {
    return std::nullopt;
  }
  // A walk of more steps than there are entries has come round a cycle.
  std::size_t total = 0;
  for (std::size_t steps = 0; d->parentIndex != 0; ++steps) {
    const DirectoryEntry* parent = EntryAt(d->parentIndex);
    if (!parent || parent == &aEntry || steps >= directory.size()) {
      return std::nullopt;
    }
    d = DescriptorOf(*parent);
    if (!d) {
      // nsISupports may be left undescribed, as its method count is known. Any other undescribed
      // ancestor leaves the total unknown. A parent with 4 methods above such an nsISupports gives
      // 4 + kSupportsMethodCount.
      if (parent->iid.bytes == kSupportsIidBytes) {
        return total + kSupportsMethodCount;
      }
      return std::nullopt;
    }
    total += d->methods.size();
  }
  return total;
}

}  // namespace zolvane::typelib
