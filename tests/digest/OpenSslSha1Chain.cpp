// OpenSSL's view of SHA-1's chaining words, for DigestTestSupport.h. SHA1_Update and its
// context are deprecated in OpenSSL 3; they serve here only as a test oracle, and are the
// one place where the chaining words between blocks can be read.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>

namespace digest_test {

void OpenSslSha1Chain(const unsigned char* data, std::size_t n, std::uint32_t chain[5]);

void OpenSslSha1Chain(const unsigned char* data, std::size_t n, std::uint32_t chain[5]) {
  static const unsigned char kNothing = 0;
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  SHA1_Update(&ctx, n != 0 ? data : &kNothing, n);
  chain[0] = ctx.h0;
  chain[1] = ctx.h1;
  chain[2] = ctx.h2;
  chain[3] = ctx.h3;
  chain[4] = ctx.h4;
}

}  // namespace digest_test
