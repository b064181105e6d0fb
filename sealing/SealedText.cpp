// Sealed texts; the contract is in sealing/SealedText.h.
#include "sealing/SealedText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "bytes/SecureWipe.h"
#include "cipher/Blowfish.h"
#include "sealing/ByteBuffer.h"
#include "sealing/Hex.h"
#include "sealing/SealedTextTesting.h"

namespace zsealing {

namespace {

// The cipher reads at most this many key bytes; nothing of the joined key beyond them matters.
constexpr std::size_t kCipherKeyLimit = 56;
constexpr std::size_t kFrameOverhead = 2 * kMarkerLength;
constexpr std::size_t kBlockLength = 8;
constexpr unsigned char kBlank = 0x20;

// Keys aCipher with aKeyText joined to aKeySuffix. Only the first 56 bytes of the join can reach
// the cipher, so only they are joined, on the stack, and wiped afterwards: the result is that of
// handing the whole join to SetCipherKey, without a heap copy of key material.
void KeyCipher(Blowfish& aCipher, std::string_view aKeyText, std::string_view aKeySuffix) noexcept {
  char joined[kCipherKeyLimit + 1];
  const std::size_t keyPart = std::min(aKeyText.size(), kCipherKeyLimit);
  std::memcpy(joined, aKeyText.data(), keyPart);
  const std::size_t suffixPart = std::min(aKeySuffix.size(), kCipherKeyLimit - keyPart);
  std::memcpy(joined + keyPart, aKeySuffix.data(), suffixPart);
  joined[keyPart + suffixPart] = '\0';
  aCipher.SetCipherKey(joined);
  zbytes::SecureWipe(joined, sizeof joined);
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
  const std::size_t sealedLength = SealedLength(aText.size());
  if (sealedLength > aMaxSealedLength) {
    throw std::length_error("text too long to seal");
  }
  const std::size_t frameLength = sealedLength / 2;
  const std::size_t textLength = aText.size();

  // The frame is built straight into the work buffer: markers, text, blank fill.
  ByteBuffer buffer;
  buffer.Allocate(frameLength);
  unsigned char* frame = buffer.Data();
  std::memcpy(frame, kOpeningMarker, kMarkerLength);
  if (textLength != 0) {
    std::memcpy(frame + kMarkerLength, aText.data(), textLength);
  }
  std::memcpy(frame + kMarkerLength + textLength, kClosingMarker, kMarkerLength);
  std::memset(frame + kFrameOverhead + textLength, kBlank,
              frameLength - kFrameOverhead - textLength);

  Blowfish cipher;
  KeyCipher(cipher, aKeyText, aKeySuffix);
  cipher.EncipherBuffer(frame, static_cast<std::uint32_t>(frameLength));
  return HexEncode(frame, static_cast<int>(frameLength), aOutput);
}

std::string& testhooks::UnsealTextWithin(std::size_t aMaxSealedLength, std::string_view aKeyText,
                                         std::string_view aKeySuffix, std::string_view aSealed,
                                         std::string& aOutput) {
  aOutput.clear();
  const std::size_t sealedLength = aSealed.size();
  if (sealedLength == 0) {
    return aOutput;
  }
  if (sealedLength > aMaxSealedLength) {
    throw std::length_error("sealed text too long to open");
  }

  // Room for the decoded bytes and 16 to spare, as the format has always allocated.
  ByteBuffer buffer;
  buffer.Allocate(sealedLength / 2 + 16);
  int capacity = static_cast<int>(buffer.Size());
  if (!HexDecode(aSealed.data(), static_cast<int>(sealedLength), buffer.Data(), &capacity)) {
    return aOutput;
  }
  const std::size_t cipherLength = static_cast<std::size_t>(capacity);

  Blowfish cipher;
  KeyCipher(cipher, aKeyText, aKeySuffix);
  unsigned char* frame = buffer.Data();
  cipher.DecipherBuffer(frame, static_cast<std::uint32_t>(cipherLength));

  // Every trailing blank goes, not only the fill; the closing marker shields the text's own.
  std::size_t end = cipherLength;
  while (end > 0 && frame[end - 1] == kBlank) {
    --end;
  }
  if (end < kFrameOverhead) {
    return aOutput;
  }
  if (std::memcmp(frame, kOpeningMarker, kMarkerLength) != 0) {
    return aOutput;
  }
  if (std::memcmp(frame + end - kMarkerLength, kClosingMarker, kMarkerLength) != 0) {
    return aOutput;
  }
  aOutput.assign(reinterpret_cast<const char*>(frame + kMarkerLength), end - kFrameOverhead);
  return aOutput;
}

}  // namespace zsealing
