// HexDecode against a plain model of its contract: the order of its tests, what it has
// written when it fails, the capacity it reports; and HexEncode/HexDecode round trips.
// Input: byte 0 picks the room offered and whether the length is given or -1; the rest
// is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sealing/Hex.h"

namespace {

int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the expected result; fills `out` with the bytes the decoder must have written.
bool Model(const std::string& text, int length, int capacity, std::vector<int>& out) {
  if (length == -1) {
    length = static_cast<int>(std::strlen(text.c_str()));
  }
  if (length % 2 != 0 || capacity < length / 2) {
    return false;
  }
  for (int k = 0; 2 * k < length; ++k) {
    const int hi = DigitValue(static_cast<unsigned char>(text[static_cast<std::size_t>(2 * k)]));
    const int lo =
        DigitValue(static_cast<unsigned char>(text[static_cast<std::size_t>(2 * k + 1)]));
    if (hi < 0 || lo < 0) {
      return false;
    }
    out.push_back(hi * 16 + lo);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) {
    return 0;
  }
  const bool terminated = (data[0] & 0x80) != 0;
  const int slack = (data[0] & 0x07) - 2;  // -2 .. 5 bytes of room around what is needed
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int length = terminated ? -1 : static_cast<int>(text.size());
  const int measured = terminated ? static_cast<int>(std::strlen(text.c_str())) : length;

  const int room = std::max(0, measured / 2 + slack);
  constexpr std::uint8_t kUntouched = 0xA5;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room) + 1, kUntouched);
  int capacity = room;

  std::vector<int> expected;
  const bool expectOk = Model(text, length, room, expected);
  const bool ok = HexDecode(text.c_str(), length, buffer.data(), &capacity);
  if (ok != expectOk) std::abort();
  if (ok && capacity != measured / 2) std::abort();
  if (!ok && capacity != room) std::abort();
  // Written: exactly the pairs before the first bad one; beyond them, nothing.
  std::size_t written = expected.size();
  if (!expectOk && (measured % 2 != 0 || room < measured / 2)) written = 0;
  for (std::size_t i = 0; i < written; ++i) {
    if (buffer[i] != expected[i]) std::abort();
  }
  for (std::size_t i = written; i < buffer.size(); ++i) {
    if (buffer[i] != kUntouched) std::abort();
  }

  std::string hex;
  HexEncode(data, static_cast<int>(size), hex);
  std::vector<std::uint8_t> back(size);
  int backCapacity = static_cast<int>(size);
  if (hex.size() != 2 * size ||
      !HexDecode(hex.data(), static_cast<int>(hex.size()), back.data(), &backCapacity) ||
      std::memcmp(back.data(), data, size) != 0) {
    std::abort();
  }
  return 0;
}
