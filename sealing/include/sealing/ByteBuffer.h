// ByteBuffer: the work buffer of one seal or unseal. It owns at most one heap block of bytes and
// knows the block's size. It is neither copied nor moved, and never outlives the call that made
// it; destruction frees the block.
#ifndef ZOLVANE_SEALING_BYTEBUFFER_H
#define ZOLVANE_SEALING_BYTEBUFFER_H

#include <cstddef>

class ByteBuffer {
 public:
  // Holds no block; Size() is 0 and Data() is null.
  ByteBuffer() noexcept = default;
  ~ByteBuffer();

  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Frees the block held so far, then takes a new block of exactly aSize bytes, whose contents
  // are undefined, and sets Size() to aSize. aSize 0 gives a valid block of no bytes.
  // Throws std::bad_alloc when memory runs out; the buffer then holds no block and Size() is 0.
  void Allocate(std::size_t aSize);

  // Start of the block (null when none is held) and its size in bytes.
  unsigned char* Data() noexcept { return mData; }
  const unsigned char* Data() const noexcept { return mData; }
  std::size_t Size() const noexcept { return mSize; }

 private:
  void Free() noexcept;

  unsigned char* mData = nullptr;
  std::size_t mSize = 0;
};

#endif  // ZOLVANE_SEALING_BYTEBUFFER_H
