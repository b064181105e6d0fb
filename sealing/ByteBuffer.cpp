#include "sealing/ByteBuffer.h"

#include <cstring>

#include "bytes/SecureWipe.h"

ByteBuffer::~ByteBuffer() { Clear(); }

void ByteBuffer::Clear() noexcept {
  if (mData != nullptr) {
    zbytes::SecureWipe(mData, mSize);
    delete[] mData;
  }
  mData = nullptr;
  mSize = 0;
}

void ByteBuffer::Allocate(std::size_t aSize) {
  // Free first, so a failed allocation leaves no block rather than the old one.
  Clear();
  mData = new unsigned char[aSize];
  mSize = aSize;
}

void ByteBuffer::Assign(std::string_view aBytes) {
  if (aBytes.empty()) {
    Clear();
    return;
  }
  ByteBuffer fresh;
  fresh.Allocate(aBytes.size());
  std::memcpy(fresh.mData, aBytes.data(), aBytes.size());
  Swap(fresh);  // the former block goes with `fresh`, wiped
}

void ByteBuffer::Swap(ByteBuffer& aOther) noexcept {
  unsigned char* const data = mData;
  const std::size_t size = mSize;
  mData = aOther.mData;
  mSize = aOther.mSize;
  aOther.mData = data;
  aOther.mSize = size;
}
