// The frozen narrow-string API (nsXPCOMStrings.h), over our own string object.
//
// A component sees nsACString as an opaque address. Behind that address lives a
// HostCString, built in place inside the caller's nsCStringContainer. Its buffer is in
// one of three states:
//   - owned: an NS_Alloc block of mCapacity bytes that we free (our own copies, and
//     adopted blocks);
//   - dependent: the caller's bytes, never written and never freed;
//   - empty with no buffer: mData points at a shared constant "".
// Every change is built so that the string is untouched when memory runs out, and so
// that source bytes taken from the string's own buffer are read before that buffer is
// reused or freed.
#include "nsError.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr PRUint32 kOwned = 0x1;       // mData is an NS_Alloc block we free
constexpr PRUint32 kTerminated = 0x2;  // mData[mLength] is a NUL we may rely on

const char kEmptyText[1] = {'\0'};

struct HostCString {
  char* mData;         // never null
  PRUint32 mLength;    // bytes of content, embedded NULs included
  PRUint32 mCapacity;  // size of the owned block in bytes; 0 unless owned
  PRUint32 mFlags;

  void MakeEmpty() {
    mData = const_cast<char*>(kEmptyText);
    mLength = 0;
    mCapacity = 0;
    mFlags = kTerminated;
  }

  void ReleaseBuffer() {
    if (mFlags & kOwned) {
      NS_Free(mData);
    }
    MakeEmpty();
  }

  // Replaces mLength..: bytes [aCutOffset, aCutOffset + aCutLength) by aSourceLength
  // bytes from aSource (which may lie inside our own buffer, and may be null only when
  // aSourceLength is 0). The offsets are already clamped to the content. When
  // aSource is null but aSourceLength is not 0, the new bytes are left unwritten
  // (a resize). False, with nothing changed, when memory runs out.
  bool Replace(PRUint32 aCutOffset, PRUint32 aCutLength, const char* aSource,
               PRUint32 aSourceLength) {
    const PRUint32 tail = mLength - aCutOffset - aCutLength;
    const std::uint64_t newLength = std::uint64_t{aCutOffset} + aSourceLength + tail;
    // The length travels as PRUint32, and PR_UINT32_MAX means "unknown" to the API.
    if (newLength >= PR_UINT32_MAX) {
      return false;
    }
    if (newLength == 0 && !(mFlags & kOwned)) {
      // Nothing to hold: drop the caller's bytes rather than allocate for nothing.
      MakeEmpty();
      return true;
    }
    const auto needed = static_cast<PRUint32>(newLength + 1);
    const bool aliases = aSource && Overlaps(aSource, aSourceLength);

    if ((mFlags & kOwned) && mCapacity >= needed && !aliases) {
      std::memmove(mData + aCutOffset + aSourceLength, mData + aCutOffset + aCutLength, tail);
      if (aSource && aSourceLength) {
        std::memcpy(mData + aCutOffset, aSource, aSourceLength);
      }
      SetLength(static_cast<PRUint32>(newLength));
      return true;
    }

    // Build the new content in a fresh block while the old one is still intact, which
    // also covers a source inside the old buffer.
    PRUint32 capacity = needed;
    if ((mFlags & kOwned) && mCapacity < needed && needed < PR_UINT32_MAX / 2) {
      // Growing an owned buffer: leave room so that repeated appends stay linear.
      capacity = needed > mCapacity * 2 ? needed : mCapacity * 2;
    }
    auto* fresh = static_cast<char*>(NS_Alloc(capacity));
    if (!fresh) {
      return false;
    }
    std::memcpy(fresh, mData, aCutOffset);
    if (aSource && aSourceLength) {
      std::memcpy(fresh + aCutOffset, aSource, aSourceLength);
    }
    std::memcpy(fresh + aCutOffset + aSourceLength, mData + aCutOffset + aCutLength, tail);
    if (mFlags & kOwned) {
      NS_Free(mData);
    }
    mData = fresh;
    mCapacity = capacity;
    mFlags = kOwned;
    SetLength(static_cast<PRUint32>(newLength));
    return true;
  }

  // Makes the buffer ours to write (copying dependent or shared bytes). False, with
  // nothing changed, when memory runs out.
  bool MakeWritable() {
    if (mFlags & kOwned) {
      return true;
    }
    auto* fresh = static_cast<char*>(NS_Alloc(PRSize{mLength} + 1));
    if (!fresh) {
      return false;
    }
    std::memcpy(fresh, mData, mLength);
    mData = fresh;
    mCapacity = mLength + 1;
    SetLength(mLength);
    return true;
  }

 private:
  bool Overlaps(const char* aSource, PRUint32 aSourceLength) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(mData);
    const auto end = begin + (mCapacity > mLength ? mCapacity : mLength);
    const auto source = reinterpret_cast<std::uintptr_t>(aSource);
    return source < end && source + aSourceLength > begin;
  }

  // Only for owned buffers with room for the NUL.
  void SetLength(PRUint32 aLength) {
    mLength = aLength;
    mData[aLength] = '\0';
    mFlags = kOwned | kTerminated;
  }
};

static_assert(sizeof(HostCString) <= sizeof(nsCStringContainer),
              "the host string object must fit in the caller's container");
static_assert(alignof(HostCString) <= alignof(nsCStringContainer),
              "the container's alignment must suit the host string object");

// The host string object lives at the address of the nsACString: the container's
// nsACString base is empty and sits at offset 0, as does its storage.
HostCString& Host(nsACString& aStr) { return *reinterpret_cast<HostCString*>(&aStr); }
const HostCString& Host(const nsACString& aStr) {
  return *reinterpret_cast<const HostCString*>(&aStr);
}

HostCString& Construct(nsCStringContainer& aContainer) {
  auto* str = new (static_cast<void*>(&aContainer)) HostCString;
  str->MakeEmpty();
  return *str;
}

PRUint32 Measure(const char* aData) { return static_cast<PRUint32>(std::strlen(aData)); }

}  // namespace

nsresult NS_CStringContainerInit(nsCStringContainer& aContainer) {
  Construct(aContainer);
  return NS_OK;
}

nsresult NS_CStringContainerInit2(nsCStringContainer& aContainer, const char* aData,
                                  PRUint32 aDataLength, PRUint32 aFlags) {
  // Whatever happens below, the container holds a valid (possibly empty) string, so
  // Finish is always safe.
  HostCString& str = Construct(aContainer);
  if (!aData) {
    return NS_OK;
  }
  if (aDataLength == PR_UINT32_MAX) {
    if (aFlags & NS_CSTRING_CONTAINER_INIT_SUBSTRING) {
      return NS_ERROR_INVALID_ARG;
    }
    aDataLength = Measure(aData);
  }
  if (aFlags & (NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_ADOPT)) {
    const bool terminated = !(aFlags & NS_CSTRING_CONTAINER_INIT_SUBSTRING);
    str.mData = const_cast<char*>(aData);
    str.mLength = aDataLength;
    str.mFlags = terminated ? kTerminated : 0;
    if (aFlags & NS_CSTRING_CONTAINER_INIT_ADOPT) {
      // All we know of an adopted block is that it holds the content, and the NUL
      // after it when it is said to be terminated.
      str.mFlags |= kOwned;
      str.mCapacity = terminated ? aDataLength + 1 : aDataLength;
    }
    return NS_OK;
  }
  return str.Replace(0, 0, aData, aDataLength) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

void NS_CStringContainerFinish(nsCStringContainer& aContainer) { Host(aContainer).ReleaseBuffer(); }

PRUint32 NS_CStringGetData(const nsACString& aStr, const char** aData, PRBool* aTerminated) {
  const HostCString& str = Host(aStr);
  if (aData) {
    *aData = str.mData;
  }
  if (aTerminated) {
    *aTerminated = (str.mFlags & kTerminated) ? PR_TRUE : PR_FALSE;
  }
  return str.mLength;
}

PRUint32 NS_CStringGetMutableData(nsACString& aStr, PRUint32 aDataLength, char** aData) {
  HostCString& str = Host(aStr);
  bool ok;
  if (aDataLength == PR_UINT32_MAX) {
    ok = str.MakeWritable();
  } else if (aDataLength <= str.mLength) {
    ok = str.Replace(aDataLength, str.mLength - aDataLength, nullptr, 0);
  } else {
    ok = str.Replace(str.mLength, 0, nullptr, aDataLength - str.mLength);
  }
  if (!ok) {
    if (aData) {
      *aData = nullptr;
    }
    return 0;
  }
  if (aData) {
    *aData = str.mData;
  }
  return str.mLength;
}

char* NS_CStringCloneData(const nsACString& aStr) {
  const HostCString& str = Host(aStr);
  auto* copy = static_cast<char*>(NS_Alloc(PRSize{str.mLength} + 1));
  if (copy) {
    std::memcpy(copy, str.mData, str.mLength);
    copy[str.mLength] = '\0';
  }
  return copy;
}

nsresult NS_CStringSetData(nsACString& aStr, const char* aData, PRUint32 aDataLength) {
  HostCString& str = Host(aStr);
  if (!aData) {
    aDataLength = 0;
  } else if (aDataLength == PR_UINT32_MAX) {
    aDataLength = Measure(aData);
  }
  return str.Replace(0, str.mLength, aData, aDataLength) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

nsresult NS_CStringSetDataRange(nsACString& aStr, PRUint32 aCutOffset, PRUint32 aCutLength,
                                const char* aData, PRUint32 aDataLength) {
  HostCString& str = Host(aStr);
  if (aCutOffset == PR_UINT32_MAX) {
    // Append; there is nothing to cut.
    if (!aData) {
      return NS_OK;
    }
    aCutOffset = str.mLength;
    aCutLength = 0;
  }
  // A range reaching past the end is cut back to the end, as the host's own strings do.
  if (aCutOffset > str.mLength) {
    aCutOffset = str.mLength;
  }
  if (aCutLength > str.mLength - aCutOffset) {
    aCutLength = str.mLength - aCutOffset;
  }
  if (!aData) {
    aDataLength = 0;
  } else if (aDataLength == PR_UINT32_MAX) {
    aDataLength = Measure(aData);
  }
  return str.Replace(aCutOffset, aCutLength, aData, aDataLength) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

nsresult NS_CStringCopy(nsACString& aDest, const nsACString& aSrc) {
  if (&aDest == &aSrc) {
    return NS_OK;
  }
  HostCString& dest = Host(aDest);
  const HostCString& src = Host(aSrc);
  return dest.Replace(0, dest.mLength, src.mData, src.mLength) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}
