// ByteBuffer: the one buffer type for bytes that may be secret. It owns at most one heap block
// and knows the block's size; every block it gives back to the heap is wiped first (with
// zbytes::SecureWipe, which the optimiser cannot drop), so a freed block never holds a key, a
// key opened from a sealed key, a plain text or a frame. The work buffers of sealing and
// opening are ByteBuffers, and so is the key text a tools object holds.
//
// It is not copied; Swap exchanges two buffers' blocks without touching the bytes. What it
// cannot reach: copies made elsewhere (the caller's strings, the stack), which their owners wipe.
#ifndef ZOLVANE_SEALING_BYTEBUFFER_H
#define ZOLVANE_SEALING_BYTEBUFFER_H

#include <cstddef>
#include <string_view>

class ByteBuffer {
 public:
  // Holds no block; Size() is 0 and Data() is null.
  ByteBuffer() noexcept = default;
  // Wipes and frees the block held.
  ~ByteBuffer();

  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Wipes and frees the block held so far, then takes a new block of exactly aSize bytes, whose
  // contents are undefined, and sets Size() to aSize. aSize 0 gives a valid block of no bytes.
  // Throws std::bad_alloc when memory runs out; the buffer then holds no block and Size() is 0.
  void Allocate(std::size_t aSize);

  // Replaces the content with a copy of aBytes (which may not point into this buffer). The new
  // block is taken before the old one is wiped and freed, so when memory runs out
  // (std::bad_alloc) the buffer keeps its former block and bytes. Empty aBytes leave no block.
  void Assign(std::string_view aBytes);

  // Wipes and frees the block held; afterwards the buffer holds no block.
  void Clear() noexcept;

  // Exchanges the blocks (and sizes) of the two buffers. Never fails, copies no byte.
  void Swap(ByteBuffer& aOther) noexcept;

  // Start of the block (null when none is held) and its size in bytes.
  unsigned char* Data() noexcept { return mData; }
  const unsigned char* Data() const noexcept { return mData; }
  std::size_t Size() const noexcept { return mSize; }
  bool Empty() const noexcept { return mSize == 0; }

  // The bytes as a view (empty, with a null data pointer, when no block is held); valid until
  // the buffer changes.
  std::string_view View() const noexcept {
    return std::string_view(reinterpret_cast<const char*>(mData), mSize);
  }

 private:
  unsigned char* mData = nullptr;
  std::size_t mSize = 0;
};

#endif  // ZOLVANE_SEALING_BYTEBUFFER_H
