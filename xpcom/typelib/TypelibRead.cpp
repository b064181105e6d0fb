// Reading: bounded big-endian reads over the file, and the decoding of its header,
// annotations, directory, pool strings and interface descriptors into a Typelib.
// Contract: ZolvaneTypelib.h (ReadTypelib).
//
// The work is in proportion to the file: each pool string is found and copied once
// however many names point into it (they share one copy of the pool), each descriptor is
// decoded once however many entries point at it, and the texts of messages are only
// built when one is thrown.
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "TypelibText.h"
#include "ZolvaneTypelib.h"

namespace zolvane::typelib {
namespace {

using detail::Hex2;
using detail::Place;
using NameStyle = detail::Place::NameStyle;

// Thrown inside ReadTypelib only, and caught there: the message of a malformed file.
struct Malformed {
  std::string message;
};

// Bounded big-endian reads over [0, end) of the file. aWhere and aLeaf name what is read,
// for the message when it is not there.
class Bytes {
 public:
  Bytes(const std::uint8_t* aData, std::size_t aEnd) : mData(aData), mEnd(aEnd) {}

  const std::uint8_t* Data() const { return mData; }
  std::size_t End() const { return mEnd; }

  bool Has(std::size_t aPos, std::size_t aCount) const {
    return aPos <= mEnd && aCount <= mEnd - aPos;
  }
  [[noreturn]] void Truncated(std::size_t aPos, std::size_t aCount,
                              const std::string& aWhat) const {
    throw Malformed{"truncated: " + aWhat + " at byte " + std::to_string(aPos) + " needs " +
                    std::to_string(aCount) + " bytes, the file has " + std::to_string(mEnd)};
  }
  void Need(std::size_t aPos, std::size_t aCount, const Place& aWhere, const char* aLeaf) const {
    if (!Has(aPos, aCount)) {
      Truncated(aPos, aCount, aWhere.Text(aLeaf));
    }
  }
  std::uint8_t U8(std::size_t& aPos, const Place& aWhere, const char* aLeaf = "") const {
    Need(aPos, 1, aWhere, aLeaf);
    return mData[aPos++];
  }
  std::uint16_t U16(std::size_t& aPos, const Place& aWhere, const char* aLeaf = "") const {
    Need(aPos, 2, aWhere, aLeaf);
    auto v = static_cast<std::uint16_t>((mData[aPos] << 8) | mData[aPos + 1]);
    aPos += 2;
    return v;
  }
  std::uint32_t U32(std::size_t& aPos, const Place& aWhere, const char* aLeaf = "") const {
    return static_cast<std::uint32_t>(UN(aPos, 4, aWhere, aLeaf));
  }
  std::uint64_t UN(std::size_t& aPos, std::size_t aCount, const Place& aWhere,
                   const char* aLeaf = "") const {
    Need(aPos, aCount, aWhere, aLeaf);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < aCount; ++i) {
      v = (v << 8) | mData[aPos++];
    }
    return v;
  }
  std::string Raw(std::size_t& aPos, std::size_t aCount, const Place& aWhere,
                  const char* aLeaf) const {
    Need(aPos, aCount, aWhere, aLeaf);
    std::string s(reinterpret_cast<const char*>(mData + aPos), aCount);
    aPos += aCount;
    return s;
  }

 private:
  const std::uint8_t* mData;
  std::size_t mEnd;
};

// The pool's NUL-terminated strings. Every name points into one copy of the pool's bytes,
// made when the first name is read, and the NUL ending each run of bytes is searched for
// once: a later name that starts inside a run already searched, or runs into one, takes
// that run's NUL. So each byte of the pool is copied once and searched at most once,
// however many names point at it or into it.
class PoolStrings {
 public:
  PoolStrings(const Bytes& aBytes, std::size_t aPoolStart)
      : mBytes(aBytes), mPoolStart(aPoolStart) {}

  // The name whose first byte is at file position aPos (inside the pool, before the end).
  Name At(std::size_t aPos, const Place& aWhere, const char* aLeaf) {
    const std::size_t nul = NulAfter(aPos, aWhere, aLeaf);
    if (!mCopy) {
      const char* begin = reinterpret_cast<const char*>(mBytes.Data()) + mPoolStart;
      mCopy = std::make_shared<const std::string>(begin, mBytes.End() - mPoolStart);
    }
    return Name(mCopy, aPos - mPoolStart, nul - aPos);
  }

 private:
  std::size_t NulAfter(std::size_t aPos, const Place& aWhere, const char* aLeaf) {
    auto next = mRuns.upper_bound(aPos);
    if (next != mRuns.begin()) {
      auto run = std::prev(next);
      if (aPos <= run->second) {
        return run->second;
      }
    }
    const std::size_t limit = next == mRuns.end() ? mBytes.End() : next->first;
    const void* found = std::memchr(mBytes.Data() + aPos, 0, limit - aPos);
    if (found) {
      const auto nul =
          static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - mBytes.Data());
      mRuns.emplace(aPos, nul);
      return nul;
    }
    if (next == mRuns.end()) {
      throw Malformed{"truncated: " + aWhere.Text(aLeaf) + " at byte " + std::to_string(aPos) +
                      " has no terminating NUL before the end of the file"};
    }
    // No NUL before the next run starts: this one ends where that one does.
    const std::size_t nul = next->second;
    mRuns.erase(next);
    mRuns.emplace(aPos, nul);
    return nul;
  }

  const Bytes& mBytes;
  std::size_t mPoolStart;
  std::shared_ptr<const std::string> mCopy;
  // Runs of bytes searched: the file position of a run's first byte, and of its NUL.
  // Disjoint, since each ends at the first NUL after its start.
  std::map<std::size_t, std::size_t> mRuns;
};

class Decoder {
 public:
  Decoder(const Bytes& aBytes, Typelib& aOut)
      : mBytes(aBytes), mOut(aOut), mStrings(aBytes, aOut.dataPoolOffset) {}

  // Pool offsets are 1-based from the pool's first byte; 0 means none.
  std::size_t PoolPosition(std::uint32_t aOffset, const Place& aWhere, const char* aLeaf) const {
    std::size_t pos = static_cast<std::size_t>(mOut.dataPoolOffset) + aOffset - 1;
    if (pos >= mBytes.End()) {
      throw Malformed{aWhere.Text(aLeaf) + ": pool offset " + std::to_string(aOffset) + " (byte " +
                      std::to_string(pos) + ") is outside the file (" +
                      std::to_string(mBytes.End()) + " bytes)"};
    }
    return pos;
  }
  Name PoolString(std::uint32_t aOffset, const Place& aWhere, const char* aLeaf) {
    if (aOffset == 0) {
      return Name();
    }
    return mStrings.At(PoolPosition(aOffset, aWhere, aLeaf), aWhere, aLeaf);
  }

  TypeDescriptor Type(std::size_t& aPos, const Place& aWhere, int aDepth) {
    TypeDescriptor t;
    std::size_t at = aPos;
    t.prefix = mBytes.U8(aPos, aWhere, " type");
    switch (t.TagValue()) {
      case static_cast<std::uint8_t>(Tag::kInterface):
        t.interfaceIndex = mBytes.U16(aPos, aWhere, " interface index");
        break;
      case static_cast<std::uint8_t>(Tag::kInterfaceIs):
        t.argnum = mBytes.U8(aPos, aWhere, " iid_is argument");
        break;
      case static_cast<std::uint8_t>(Tag::kArray): {
        if (aDepth >= kMaxArrayNesting) {
          throw Malformed{aWhere.Text(": arrays nested more than ") +
                          std::to_string(kMaxArrayNesting) + " deep at byte " + std::to_string(at)};
        }
        t.argnum = mBytes.U8(aPos, aWhere, " size_is argument");
        t.argnum2 = mBytes.U8(aPos, aWhere, " length_is argument");
        const Place element(&aWhere, " array element");
        t.element.push_back(Type(aPos, element, aDepth + 1));
        break;
      }
      case static_cast<std::uint8_t>(Tag::kPStringSizeIs):
      case static_cast<std::uint8_t>(Tag::kPWStringSizeIs):
        t.argnum = mBytes.U8(aPos, aWhere, " size_is argument");
        t.argnum2 = mBytes.U8(aPos, aWhere, " length_is argument");
        break;
      default:
        if (t.TagValue() > static_cast<std::uint8_t>(Tag::kJsval)) {
          throw Malformed{aWhere.Text(": type tag ") + std::to_string(t.TagValue()) + " at byte " +
                          std::to_string(at) + " is unknown, so its size is too"};
        }
        break;
    }
    return t;
  }

  ParamDescriptor Param(std::size_t& aPos, const Place& aWhere) {
    ParamDescriptor p;
    p.flags = mBytes.U8(aPos, aWhere, " flags");
    p.type = Type(aPos, aWhere, 0);
    return p;
  }

  MethodDescriptor Method(std::size_t& aPos, const Place& aInterface, std::size_t aIndex) {
    const Place where(&aInterface, " method ", aIndex);
    MethodDescriptor m;
    m.flags = mBytes.U8(aPos, where, " flags");
    std::uint32_t name = mBytes.U32(aPos, where, " name");
    m.name = PoolString(name, where, " name");
    std::uint8_t count = mBytes.U8(aPos, where, " argument count");
    const Place named(&aInterface, " method ", aIndex, &m.name, NameStyle::kBracketed);
    m.params.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      m.params.push_back(Param(aPos, Place(&named, " param ", i)));
    }
    m.result = Param(aPos, Place(&named, " result"));
    return m;
  }

  ConstDescriptor Const(std::size_t& aPos, const Place& aInterface, std::size_t aIndex) {
    const Place where(&aInterface, " constant ", aIndex);
    ConstDescriptor c;
    std::uint32_t name = mBytes.U32(aPos, where, " name");
    c.name = PoolString(name, where, " name");
    const Place named(&aInterface, " constant ", aIndex, &c.name, NameStyle::kBracketed);
    std::size_t at = aPos;
    c.type = Type(aPos, named, 0);
    std::size_t size = 0;
    if (!c.type.IsPointer() && !c.type.IsReference()) {
      switch (c.type.GetTag()) {
        case Tag::kInt8:
        case Tag::kUint8:
        case Tag::kChar:
          size = 1;
          break;
        case Tag::kInt16:
        case Tag::kUint16:
        case Tag::kWchar:
          size = 2;
          break;
        case Tag::kInt32:
        case Tag::kUint32:
          size = 4;
          break;
        case Tag::kInt64:
        case Tag::kUint64:
          size = 8;
          break;
        default:
          break;
      }
    }
    if (size == 0) {
      throw Malformed{named.Text(": type ") + Hex2(c.type.prefix) + " at byte " +
                      std::to_string(at) + " is not one a constant can have"};
    }
    c.bits = mBytes.UN(aPos, size, named, " value");
    return c;
  }

  std::size_t Interface(std::uint32_t aOffset, const Place& aWhere) {
    auto found = mByOffset.find(aOffset);
    if (found != mByOffset.end()) {
      return found->second;
    }
    std::size_t pos = PoolPosition(aOffset, aWhere, " descriptor");
    const std::size_t start = pos;
    InterfaceDescriptor d;
    d.offset = aOffset;
    d.parentIndex = mBytes.U16(pos, aWhere, " parent index");
    std::uint16_t methods = mBytes.U16(pos, aWhere, " method count");
    for (unsigned i = 0; i < methods; ++i) {
      d.methods.push_back(Method(pos, aWhere, i));
    }
    std::uint16_t constants = mBytes.U16(pos, aWhere, " constant count");
    for (unsigned i = 0; i < constants; ++i) {
      d.constants.push_back(Const(pos, aWhere, i));
    }
    d.flags = mBytes.U8(pos, aWhere, " flags");
    // Overlapping descriptors would let a small file decode the same bytes again and again
    // under different offsets; no writer lays them out so.
    auto next = mExtents.lower_bound(start);
    if ((next != mExtents.end() && next->first < pos) ||
        (next != mExtents.begin() && std::prev(next)->second > start)) {
      throw Malformed{aWhere.Text(": its descriptor at bytes ") + std::to_string(start) + " to " +
                      std::to_string(pos - 1) + " overlaps another interface's"};
    }
    mExtents.emplace(start, pos);
    mOut.descriptors.push_back(std::move(d));
    mByOffset.emplace(aOffset, mOut.descriptors.size() - 1);
    return mOut.descriptors.size() - 1;
  }

  void Run() {
    std::size_t pos = kHeaderSize;
    for (;;) {
      const Place where("annotation ", mOut.annotations.size());
      Annotation a;
      a.flags = mBytes.U8(pos, where);
      if (a.flags & flags::kAnnotationPrivate) {
        a.creator = mBytes.Raw(pos, mBytes.U16(pos, where, " creator length"), where, " creator");
        a.privateData = mBytes.Raw(pos, mBytes.U16(pos, where, " data length"), where, " data");
      }
      mOut.annotations.push_back(std::move(a));
      if (mOut.annotations.back().flags & flags::kAnnotationLast) {
        break;
      }
    }
    if (mOut.numInterfaces == 0) {
      return;
    }
    if (mOut.directoryOffset == 0) {
      throw Malformed{"malformed header: directory offset 0 (it is 1-based) with " +
                      std::to_string(mOut.numInterfaces) + " interfaces"};
    }
    std::size_t dir = mOut.directoryOffset - 1u;
    if (!mBytes.Has(dir, kDirectoryEntrySize * mOut.numInterfaces)) {
      mBytes.Truncated(
          dir, kDirectoryEntrySize * mOut.numInterfaces,
          "the interface directory of " + std::to_string(mOut.numInterfaces) + " entries");
    }
    mOut.directory.reserve(mOut.numInterfaces);
    for (std::size_t i = 0; i < mOut.numInterfaces; ++i) {
      const Place where("directory entry #", i + 1);
      std::size_t p = dir + i * kDirectoryEntrySize;
      DirectoryEntry e;
      for (auto& b : e.iid.bytes) {
        b = mBytes.U8(p, where);
      }
      std::uint32_t name = mBytes.U32(p, where, " name");
      std::uint32_t nameSpace = mBytes.U32(p, where, " namespace");
      std::uint32_t descriptor = mBytes.U32(p, where, " descriptor");
      e.name = PoolString(name, where, " name");
      e.nameSpace = PoolString(nameSpace, where, " namespace");
      if (descriptor != 0) {
        const Place named("directory entry #", i + 1, &e.name, NameStyle::kBracketedIfAny);
        e.descriptor = Interface(descriptor, named);
      }
      mOut.directory.push_back(std::move(e));
    }
  }

 private:
  const Bytes& mBytes;
  Typelib& mOut;
  PoolStrings mStrings;
  // Entries that share a descriptor share the decoded one, so that a small file cannot
  // make the reader decode one large descriptor once per entry.
  std::map<std::uint32_t, std::size_t> mByOffset;
  // The file bytes [first, second) each decoded descriptor occupies.
  std::map<std::size_t, std::size_t> mExtents;
};

}  // namespace

bool ReadTypelib(const std::uint8_t* aData, std::size_t aSize, Typelib* aOut, std::string* aError) {
  *aOut = Typelib();
  try {
    if (aSize < kHeaderSize) {
      throw Malformed{"truncated: " + std::to_string(aSize) + " bytes, shorter than the " +
                      std::to_string(kHeaderSize) + "-byte header"};
    }
    for (std::size_t i = 0; i < kMagic.size(); ++i) {
      if (aData[i] != kMagic[i]) {
        throw Malformed{"not a typelib: the file does not start with the typelib magic"};
      }
    }
    Bytes header(aData, kHeaderSize);
    std::size_t pos = kMagic.size();
    aOut->majorVersion = header.U8(pos, Place("major version"));
    aOut->minorVersion = header.U8(pos, Place("minor version"));
    aOut->numInterfaces = header.U16(pos, Place("interface count"));
    aOut->fileLength = header.U32(pos, Place("file length"));
    aOut->directoryOffset = header.U32(pos, Place("directory offset"));
    aOut->dataPoolOffset = header.U32(pos, Place("data pool offset"));
    if (aOut->majorVersion >= kFirstUnreadableMajor) {
      return true;  // readable stays false: a 1.9 host stops here
    }
    if (aOut->fileLength < kHeaderSize) {
      throw Malformed{"malformed header: a file length of " + std::to_string(aOut->fileLength) +
                      " bytes is shorter than the header"};
    }
    if (aSize < aOut->fileLength) {
      throw Malformed{"truncated: the header gives a file length of " +
                      std::to_string(aOut->fileLength) + " bytes, only " + std::to_string(aSize) +
                      " are there"};
    }
    if (aOut->dataPoolOffset > aOut->fileLength) {
      throw Malformed{"malformed header: the data pool at byte " +
                      std::to_string(aOut->dataPoolOffset) + " is outside the file (" +
                      std::to_string(aOut->fileLength) + " bytes)"};
    }
    Bytes file(aData, aOut->fileLength);
    Decoder(file, *aOut).Run();
    aOut->readable = true;
    return true;
  } catch (const Malformed& m) {
    *aError = m.message;
  } catch (const std::bad_alloc&) {
    // Not the file's fault: the caller tells it apart from a file a host would not read.
    *aOut = Typelib();
    throw;
  }
  *aOut = Typelib();
  return false;
}

}  // namespace zolvane::typelib
