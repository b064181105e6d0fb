// Blowfish under any key: deciphering undoes enciphering, the result matches OpenSSL's
// (whose blocks are big-endian halves: our buffer bytes reversed within each half), and
// a length that is not a multiple of 8 throws before touching the buffer.
// Input: byte 0 = key length (taken mod 64), then the key, then the buffer.
#include <openssl/blowfish.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cipher/Blowfish.h"

namespace {

void ReverseHalves(std::uint8_t* block) {
  for (int half = 0; half < 8; half += 4) {
    std::uint8_t* h = block + half;
    std::uint8_t t = h[0];
    h[0] = h[3];
    h[3] = t;
    t = h[1];
    h[1] = h[2];
    h[2] = t;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::size_t keyLen = data[0] % 64u;
  if (keyLen > size - 1) {
    keyLen = size - 1;
  }
  std::vector<char> key(data + 1, data + 1 + keyLen);
  key.push_back('\0');
  std::vector<std::uint8_t> buf(data + 1 + keyLen, data + size);
  const auto len = static_cast<std::uint32_t>(buf.size());

  Blowfish bf;
  bf.SetCipherKey(key.data());

  if (len % 8 != 0) {
    const std::vector<std::uint8_t> before = buf;
    try {
      bf.EncipherBuffer(buf.data(), len);
      std::abort();
    } catch (const char* message) {
      if (std::strcmp(message, kBlowfishLengthMessage) != 0 || buf != before) {
        std::abort();
      }
    }
    return 0;
  }

  std::vector<std::uint8_t> work = buf;
  bf.EncipherBuffer(work.data(), len);

  // The cipher keys with the bytes before the first NUL, at most 56 of them.
  const std::size_t used = std::min<std::size_t>(std::strlen(key.data()), 56);
  if (used > 0) {
    BF_KEY ref;
    BF_set_key(&ref, static_cast<int>(used), reinterpret_cast<const unsigned char*>(key.data()));
    for (std::uint32_t at = 0; at < len; at += 8) {
      std::uint8_t block[8];
      std::memcpy(block, buf.data() + at, 8);
      ReverseHalves(block);
      BF_ecb_encrypt(block, block, &ref, BF_ENCRYPT);
      ReverseHalves(block);
      if (std::memcmp(block, work.data() + at, 8) != 0) {
        std::abort();
      }
    }
  }

  bf.DecipherBuffer(work.data(), len);
  if (work != buf) {
    std::abort();
  }
  return 0;
}
