// Sealed texts; the contract is in sealing/SealedText.h.
#include "sealing/SealedText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "cipher/Blowfish.h"
#include "sealing/ByteBuffer.h"
#include "sealing/SealPipeline.h"
#include "sealing/SealedTextTesting.h"
#include "sealing/SealingKey.h"

namespace zsealing {

namespace {

constexpr std::size_t kFrameOverhead = 2 * kMarkerLength;
constexpr std::size_t kBlockLength = 8;
constexpr unsigned char kBlank = 0x20;

// The kept schedule's buffer operations, as the passes call them. The cipher takes seven
// blocks at a time on 64-bit targets (four elsewhere), then a group of four, then single
// blocks; a single block's sixteen rounds are one serial chain, while a group of four costs
// about what one lone block does and one of seven about what two do. So a last group of two
// or three blocks is filled up with zeros to four in the pass's scratch, and one of five or
// six to seven, and taken whole. Counts stay far below 2^32: a chunk at a time, or a whole
// text of at most kMaxSealedLength / 2 bytes. A count that is not a multiple of 8 goes to the
// cipher as it is, which refuses it.
template <bool kEncipher>
struct Cipher {
  const Blowfish& cipher;
  void operator()(unsigned char* aBytes, std::size_t aCount) const {
    std::size_t count = aCount;
    if (aCount % kBlockLength == 0) {
      constexpr std::size_t kFillTo[7] = {0, 0, 4, 4, 4, 7, 7};
      const std::size_t left = aCount / kBlockLength % 7;
      if (kFillTo[left] > left) {
        count = aCount + (kFillTo[left] - left) * kBlockLength;
        std::memset(aBytes + aCount, 0, count - aCount);
      }
    }
    static_assert(kCipherRoom == 7 * kBlockLength, "the fill stays within the room");
    if (kEncipher) {
      cipher.EncipherBuffer(aBytes, static_cast<std::uint32_t>(count));
    } else {
      cipher.DecipherBuffer(aBytes, static_cast<std::uint32_t>(count));
    }
  }
};
using Encipher = Cipher<true>;
using Decipher = Cipher<false>;

// Through the string constructor: the one taking a C string is from libstdc++ 6.0.21 (2015),
// past the oldest runtime the shipped component loads with; the string one is in every version.
[[noreturn]] void ThrowTooLong(const char* aWhat) {
  throw std::length_error(std::string(aWhat));
}

std::string_view UnsealWithin(std::size_t aMaxSealedLength, const SealingKey& aKey,
                              std::string_view aSealed, ByteBuffer& aWork) {
  if (aSealed.size() > aMaxSealedLength) {
    ThrowTooLong("sealed text too long to open");
  }
  return UnsealThrough(aSealed, aWork, Decipher{aKey.Cipher()});
}

std::string& SealWithin(std::size_t aMaxSealedLength, const SealingKey& aKey,
                        std::string_view aText, std::string& aOutput) {
  const std::size_t sealedLength = SealedLength(aText.size());
  if (sealedLength > aMaxSealedLength) {
    ThrowTooLong("text too long to seal");
  }
  std::string sealed(sealedLength, '\0');  // hex only: no secret in it
  SealText(aKey, aText, &sealed[0]);
  aOutput.swap(sealed);
  return aOutput;
}

std::string& UnsealInto(std::size_t aMaxSealedLength, const SealingKey& aKey,
                        std::string_view aSealed, std::string& aOutput) {
  aOutput.clear();
  ByteBuffer work;
  const std::string_view opened = UnsealWithin(aMaxSealedLength, aKey, aSealed, work);
  aOutput.assign(opened.data(), opened.size());
  return aOutput;
}

}  // namespace

std::size_t SealedLength(std::size_t aTextLength) noexcept {
  constexpr std::size_t kLargest = SIZE_MAX / 2 - kFrameOverhead - kBlockLength;
  if (aTextLength > kLargest) {
    return SIZE_MAX;
  }
  const std::size_t frame =
      (kFrameOverhead + aTextLength + kBlockLength - 1) / kBlockLength * kBlockLength;
  return 2 * frame;
}

void WriteFrame(std::string_view aText, std::size_t aOffset, std::size_t aLength,
                unsigned char* aOut) noexcept {
  // The frame as three runs: opening marker, text, closing marker; blanks beyond them.
  const std::size_t textEnd = kMarkerLength + aText.size();
  const std::size_t closeEnd = textEnd + kMarkerLength;
  const std::size_t end = aOffset + aLength;
  std::size_t at = aOffset;
  if (at < kMarkerLength && at < end) {
    const std::size_t n = std::min(end, kMarkerLength) - at;
    std::memcpy(aOut, kOpeningMarker + at, n);
    at += n;
  }
  if (at < textEnd && at < end) {
    const std::size_t n = std::min(end, textEnd) - at;
    std::memcpy(aOut + (at - aOffset), aText.data() + (at - kMarkerLength), n);
    at += n;
  }
  if (at < closeEnd && at < end) {
    const std::size_t n = std::min(end, closeEnd) - at;
    std::memcpy(aOut + (at - aOffset), kClosingMarker + (at - textEnd), n);
    at += n;
  }
  if (at < end) {
    std::memset(aOut + (at - aOffset), kBlank, end - at);
  }
}

std::string_view OpenFrame(const unsigned char* aFrame, std::size_t aLength) noexcept {
  // Every trailing blank goes, not only the fill; the closing marker shields the text's own.
  std::size_t end = aLength;
  while (end > 0 && aFrame[end - 1] == kBlank) {
    --end;
  }
  if (end < kFrameOverhead) {
    return std::string_view();
  }
  if (std::memcmp(aFrame, kOpeningMarker, kMarkerLength) != 0) {
    return std::string_view();
  }
  if (std::memcmp(aFrame + end - kMarkerLength, kClosingMarker, kMarkerLength) != 0) {
    return std::string_view();
  }
  return std::string_view(reinterpret_cast<const char*>(aFrame + kMarkerLength),
                          end - kFrameOverhead);
}

void SealText(const SealingKey& aKey, std::string_view aText, char* aOut) noexcept {
  // Chunks of whole blocks only: the cipher's length rule never refuses one.
  SealThrough(aText, aOut, Encipher{aKey.Cipher()});
}

std::string& SealText(const SealingKey& aKey, std::string_view aText, std::string& aOutput) {
  return SealWithin(kMaxSealedLength, aKey, aText, aOutput);
}

std::string_view UnsealText(const SealingKey& aKey, std::string_view aSealed, ByteBuffer& aWork) {
  return UnsealWithin(kMaxSealedLength, aKey, aSealed, aWork);
}

std::string& UnsealText(const SealingKey& aKey, std::string_view aSealed, std::string& aOutput) {
  return UnsealInto(kMaxSealedLength, aKey, aSealed, aOutput);
}

std::string& SealText(std::string_view aKeyText, std::string_view aKeySuffix,
                      std::string_view aText, std::string& aOutput) {
  return testhooks::SealTextWithin(kMaxSealedLength, aKeyText, aKeySuffix, aText, aOutput);
}

std::string& UnsealText(std::string_view aKeyText, std::string_view aKeySuffix,
                        std::string_view aSealed, std::string& aOutput) {
  return testhooks::UnsealTextWithin(kMaxSealedLength, aKeyText, aKeySuffix, aSealed, aOutput);
}

std::string& testhooks::SealTextWithin(std::size_t aMaxSealedLength, std::string_view aKeyText,
                                       std::string_view aKeySuffix, std::string_view aText,
                                       std::string& aOutput) {
  // Refused before the key is even made.
  if (SealedLength(aText.size()) > aMaxSealedLength) {
    ThrowTooLong("text too long to seal");
  }
  SealingKey key;
  key.Load(aKeyText, aKeySuffix);
  return SealWithin(aMaxSealedLength, key, aText, aOutput);
}

std::string& testhooks::UnsealTextWithin(std::size_t aMaxSealedLength, std::string_view aKeyText,
                                         std::string_view aKeySuffix, std::string_view aSealed,
                                         std::string& aOutput) {
  aOutput.clear();
  if (aSealed.size() > aMaxSealedLength) {
    ThrowTooLong("sealed text too long to open");
  }
  SealingKey key;
  key.Load(aKeyText, aKeySuffix);
  return UnsealInto(aMaxSealedLength, key, aSealed, aOutput);
}

}  // namespace zsealing
