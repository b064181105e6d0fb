// Hex codec; the contract is in sealing/Hex.h.
#include "sealing/Hex.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

#include "HexWide.h"
#include "sealing/HexTesting.h"

namespace {

// The sixteen output digits, indexed by nibble value.
constexpr char kDigits[] = "0123456789abcdef";

// kHexPairs[2b], kHexPairs[2b + 1]: the two characters of byte b, high nibble first.
// Built at compile time from kDigits, so encoding a byte is one 2-byte copy.
constexpr std::array<char, 512> MakePairs() {
  std::array<char, 512> pairs{};
  for (std::size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 0x0f];
  }
  return pairs;
}
constexpr std::array<char, 512> kHexPairs = MakePairs();

constexpr unsigned char kNotADigit = 0xff;

// The value of one input character, the digit ranges tested in the order 0-9, a-f,
// A-F; kNotADigit for every other byte.
constexpr unsigned char DigitValue(unsigned int c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned char>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned char>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned char>(c - 'A' + 10);
  }
  return kNotADigit;
}

// kDigitValues[c]: DigitValue(c) for every byte, so that decoding never branches on
// ranges. Always indexed through an unsigned byte: a plain char of 0xC8 must not
// sign-extend into a negative index.
constexpr std::array<unsigned char, 256> MakeDigitValues() {
  std::array<unsigned char, 256> values{};
  for (unsigned int c = 0; c < 256; ++c) {
    values[c] = DigitValue(c);
  }
  return values;
}
constexpr std::array<unsigned char, 256> kDigitValues = MakeDigitValues();

static_assert(kDigitValues['0'] == 0 && kDigitValues['9'] == 9, "digits");
static_assert(kDigitValues['a'] == 10 && kDigitValues['F'] == 15, "letters, both cases");
static_assert(kDigitValues['g'] == kNotADigit && kDigitValues[0] == kNotADigit &&
                  kDigitValues[0xc8] == kNotADigit,
              "everything else is refused");

#if defined(ZOLVANE_HEX_WIDE)
using zsealing::hexwide::Path;
static_assert(static_cast<int>(Path::kAvx2) ==
                  static_cast<int>(zsealing::testhooks::HexPath::kAvx2) &&
              static_cast<int>(Path::kPortable) ==
                  static_cast<int>(zsealing::testhooks::HexPath::kPortable),
              "the tests name the paths by the same values");

// The wide path in use, the widest the CPU and the system allow; decided on the first call
// that needs one and fixed from then on (only the tests switch it). Constant-initialised, so
// it is valid before any static constructor runs; 0 means not decided yet. Relaxed order is
// enough: every path writes the same bytes, so a thread that briefly sees an older choice
// still writes the right ones.
std::atomic<unsigned char> gHexPath{0};

Path DecideHexPath() {
  Path path = Path::kPortable;
  for (Path wider : {Path::kSsse3, Path::kAvx2}) {
    if (zsealing::hexwide::Available(wider)) {
      path = wider;
    }
  }
  gHexPath.store(static_cast<unsigned char>(path), std::memory_order_relaxed);
  return path;
}

Path CurrentHexPath() {
  const unsigned char path = gHexPath.load(std::memory_order_relaxed);
  if (__builtin_expect(path == 0, 0)) {
    return DecideHexPath();
  }
  return static_cast<Path>(path);
}

// Below one step of the narrowest wide path the byte loop is all there is.
constexpr std::size_t kWideStep = 16;

// The bytes the wide path encodes from the start of `data`, their digits written to `out`.
// AVX2 leaves up to 31 bytes, of which SSSE3 (which every AVX2 CPU has) takes one more step.
std::size_t EncodeWide(const unsigned char* data, std::size_t length, char* out) {
  using namespace zsealing::hexwide;
  switch (CurrentHexPath()) {
    case Path::kAvx2: {
      const std::size_t done = EncodeAvx2(data, length, out);
      return done + EncodeSsse3(data + done, length - done, out + 2 * done);
    }
    case Path::kSsse3:
      return EncodeSsse3(data, length, out);
    default:
      return 0;
  }
}

// The pairs the wide path decodes from the start of `text`. Every step it stores is all
// digits, and it stops before the first step that is not, so the byte loop after it meets the
// bad pair itself: what a failure leaves written stays pair-exact on every path.
std::size_t DecodeWide(const char* text, std::size_t pairs, unsigned char* buffer) {
  using namespace zsealing::hexwide;
  switch (CurrentHexPath()) {
    case Path::kAvx2: {
      const std::size_t done = DecodeAvx2(text, pairs, buffer);
      return done + DecodeSsse3(text + 2 * done, pairs - done, buffer + done);
    }
    case Path::kSsse3:
      return DecodeSsse3(text, pairs, buffer);
    default:
      return 0;
  }
}
#endif

}  // namespace

void HexEncodeInto(const unsigned char* data, std::size_t length, char* out) {
  std::size_t i = 0;
#if defined(ZOLVANE_HEX_WIDE)
  if (length >= kWideStep) {
    i = EncodeWide(data, length, out);
  }
#endif
  for (; i < length; ++i) {
    std::memcpy(out + 2 * i, &kHexPairs[2 * std::size_t{data[i]}], 2);
  }
}

std::string& HexEncode(const unsigned char* data, int length, std::string& output) {
  output.clear();
  if (data == nullptr || length <= 0) {
    return output;
  }
  const std::size_t count = static_cast<std::size_t>(length);
  output.resize(2 * count);
  HexEncodeInto(data, count, &output[0]);
  return output;
}

bool HexDecode(const char* text, int length, unsigned char* buffer, int* capacity) {
  if (text != nullptr && length == -1) {
    const std::size_t measured = std::strlen(text);
    if (measured > static_cast<std::size_t>(INT_MAX)) {
      return false;
    }
    length = static_cast<int>(measured);
  }
  if (text == nullptr) {
    return false;
  }
  // A negative length other than -1 has no meaning; refusing it keeps the loop and the
  // capacity written below from ever seeing one.
  if (length % 2 != 0 || length < 0) {
    return false;
  }
  if (buffer == nullptr || capacity == nullptr) {
    return false;
  }
  const int needed = length / 2;
  if (*capacity < needed) {
    return false;
  }
  int k = 0;
#if defined(ZOLVANE_HEX_WIDE)
  if (static_cast<std::size_t>(needed) >= kWideStep) {
    k = static_cast<int>(DecodeWide(text, static_cast<std::size_t>(needed), buffer));
  }
#endif
  const auto* chars = reinterpret_cast<const unsigned char*>(text);
  for (; k < needed; ++k) {
    const unsigned char high = kDigitValues[chars[2 * k]];
    const unsigned char low = kDigitValues[chars[2 * k + 1]];
    if (high == kNotADigit || low == kNotADigit) {
      return false;
    }
    buffer[k] = static_cast<unsigned char>((high << 4) | low);
  }
  *capacity = needed;
  return true;
}

bool zsealing::testhooks::HexUsePath(HexPath aPath) {
#if defined(ZOLVANE_HEX_WIDE)
  const auto path = static_cast<Path>(aPath);
  if (!zsealing::hexwide::Available(path)) {
    return false;
  }
  gHexPath.store(static_cast<unsigned char>(path), std::memory_order_relaxed);
  return true;
#else
  return aPath == HexPath::kPortable;
#endif
}

zsealing::testhooks::HexPath zsealing::testhooks::HexChosenPath() {
#if defined(ZOLVANE_HEX_WIDE)
  return static_cast<HexPath>(DecideHexPath());
#else
  return HexPath::kPortable;
#endif
}
