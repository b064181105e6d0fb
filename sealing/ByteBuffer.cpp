#include "sealing/ByteBuffer.h"

ByteBuffer::~ByteBuffer() { Free(); }

void ByteBuffer::Free() noexcept {
  delete[] mData;
  mData = nullptr;
  mSize = 0;
}

void ByteBuffer::Allocate(std::size_t aSize) {
  // Free first, so a failed allocation leaves no block rather than the old one.
  Free();
  mData = new unsigned char[aSize];
  mSize = aSize;
}
