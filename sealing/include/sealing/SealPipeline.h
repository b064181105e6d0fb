// The passes of sealing and opening, with the cipher left open: the frame is built, enciphered
// and written as hex chunk by chunk, and a sealed text is decoded and deciphered chunk by chunk
// into one work buffer. SealText and UnsealText (sealing/SealedText.h) run them with a kept
// SealingKey; the benchmarks run the very same passes with another cipher, so that only the
// cipher's use differs between the two sides.
//
// A chunk is kSealChunk bytes of frame, small enough to stay in the first-level cache between
// its three steps. Nothing here allocates but the work buffer of the opening pass.
//
// The cipher step is called as aCipher(bytes, count) on whole blocks, count a multiple of 8 (but
// see UnsealThrough for a count that is not). The room after the count, up to the next multiple
// of kCipherRoom bytes, is scratch the cipher may use as it likes: ECB takes each block by
// itself, so a cipher that works several blocks at a time can fill the last group up and
// encipher it whole instead of block by block. Nothing of the scratch is read back.
#ifndef ZOLVANE_SEALING_SEALPIPELINE_H
#define ZOLVANE_SEALING_SEALPIPELINE_H

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "bytes/SecureWipe.h"
#include "sealing/ByteBuffer.h"
#include "sealing/Hex.h"
#include "sealing/SealedText.h"

namespace zsealing {

// Bytes of frame per chunk, and the multiple up to which the cipher step may use the room after
// its count; kSealChunk is a multiple of kCipherRoom, so the room never leaves a chunk.
// The room is seven blocks, the cipher's widest group; a chunk is 42 such groups.
inline constexpr std::size_t kSealChunk = 2352;
inline constexpr std::size_t kCipherRoom = 56;
static_assert(kSealChunk % kCipherRoom == 0, "the scratch of a chunk stays inside it");

// aCount rounded up to a multiple of kCipherRoom.
constexpr std::size_t WithCipherRoom(std::size_t aCount) noexcept {
  return (aCount + kCipherRoom - 1) / kCipherRoom * kCipherRoom;
}

// Writes bytes [aOffset, aOffset + aLength) of the frame of aText ("blowfish[" aText
// "]blowfish" and the blank fill) to aOut. The range must lie within the frame
// (SealedLength(aText.size()) / 2 bytes); aOut must have aLength bytes and not overlap aText.
void WriteFrame(std::string_view aText, std::size_t aOffset, std::size_t aLength,
                unsigned char* aOut) noexcept;

// The enclosed text of a deciphered frame of aLength bytes at aFrame: every trailing blank is
// dropped, then the frame opens only if at least 18 bytes are left, the first 9 are "blowfish["
// and the last 9 "]blowfish" (tested in this order). The result points into aFrame (the bytes
// between the markers); a frame that does not open gives an empty view with a null pointer.
std::string_view OpenFrame(const unsigned char* aFrame, std::size_t aLength) noexcept;

// SealThrough: writes the SealedLength(aText.size()) hex digits of aText's sealed form to aOut
// (no terminator), enciphering each chunk of frame in place with aEncipher(bytes, count), count a
// multiple of 8. aOut must have the room, and the caller must have checked that the length
// fits; aText may hold any bytes. The stack chunk, which holds plain text, is wiped at the end.
// Throws only what aEncipher throws.
template <typename Encipher>
void SealThrough(std::string_view aText, char* aOut, Encipher&& aEncipher) {
  const std::size_t frameLength = SealedLength(aText.size()) / 2;
  unsigned char chunk[kSealChunk];
  for (std::size_t offset = 0; offset < frameLength; offset += kSealChunk) {
    const std::size_t length = std::min(kSealChunk, frameLength - offset);
    WriteFrame(aText, offset, length, chunk);
    aEncipher(chunk, length);
    HexEncodeInto(chunk, length, aOut + 2 * offset);
  }
  zbytes::SecureWipe(chunk, std::min(kSealChunk, WithCipherRoom(frameLength)));
}

// UnsealThrough: opens the hex text aSealed into aWork, deciphering with aDecipher(bytes, count).
// Returns the enclosed text as a view into aWork (OpenFrame), or an empty view when it does not
// open:
//   - empty or odd length: nothing is allocated or deciphered;
//   - a character that is no hex digit, anywhere: the empty view (nothing of the text opens);
//   - a byte count m that is not a multiple of 8: once every digit is known good, aDecipher is
//     handed all m bytes, and must refuse them by throwing (Blowfish throws its length message);
//   - otherwise the m bytes are decoded and deciphered chunk by chunk, then OpenFrame.
// aWork receives a block of m bytes and the cipher's room (WithCipherRoom(m); its former block is
// wiped and freed), which it wipes when it goes. Throws std::bad_alloc when memory runs out, and
// what aDecipher throws. aSealed must be at most kMaxSealedLength characters (the caller checks)
// and must not overlap aWork.
template <typename Decipher>
std::string_view UnsealThrough(std::string_view aSealed, ByteBuffer& aWork, Decipher&& aDecipher) {
  const std::size_t digits = aSealed.size();
  if (digits == 0 || digits % 2 != 0) {
    return std::string_view();
  }
  const std::size_t bytes = digits / 2;
  aWork.Allocate(WithCipherRoom(bytes));
  unsigned char* frame = aWork.Data();
  const bool wholeBlocks = bytes % 8 == 0;
  for (std::size_t offset = 0; offset < bytes; offset += kSealChunk) {
    const std::size_t length = std::min(kSealChunk, bytes - offset);
    int room = static_cast<int>(length);
    if (!HexDecode(aSealed.data() + 2 * offset, static_cast<int>(2 * length), frame + offset,
                   &room)) {
      return std::string_view();
    }
    if (wholeBlocks) {
      aDecipher(frame + offset, length);
    }
  }
  if (!wholeBlocks) {
    aDecipher(frame, bytes);  // refuses the count
    return std::string_view();
  }
  return OpenFrame(frame, bytes);
}

}  // namespace zsealing

#endif  // ZOLVANE_SEALING_SEALPIPELINE_H
