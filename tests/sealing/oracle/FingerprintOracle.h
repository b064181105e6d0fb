// An independent model of the fingerprint for the tests: hex(SHA-1(MD5(salt + text)) XOR mask),
// composed from OpenSSL's digests and the tests' own hex writer, never from the library's code.
#ifndef ZOLVANE_TESTS_SEALING_FINGERPRINTORACLE_H
#define ZOLVANE_TESTS_SEALING_FINGERPRINTORACLE_H

#include <openssl/evp.h>

#include <cstdlib>
#include <string>

#include "SealingOracle.h"

namespace oracle {

// The digest of aMessage under aMd (OpenSSL's one-shot EVP_Digest); aborts if OpenSSL refuses.
inline std::string Digest(const EVP_MD* aMd, const std::string& aMessage) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const char kNothing = 0;
  if (EVP_Digest(aMessage.empty() ? &kNothing : aMessage.data(), aMessage.size(), out, &length, aMd,
                 nullptr) != 1) {
    std::abort();
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

// The 40 lowercase hex digits the fingerprint of aText must be, for a build made with aSalt and
// aMask.
inline std::string Fingerprint(const std::string& aSalt, unsigned aMask, const std::string& aText) {
  std::string masked = Digest(EVP_sha1(), Digest(EVP_md5(), aSalt + aText));
  for (char& byte : masked) {
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ (aMask & 0xFFu));
  }
  return ToHex(masked);
}

}  // namespace oracle

#endif  // ZOLVANE_TESTS_SEALING_FINGERPRINTORACLE_H
