// SHA-256 against OpenSSL: the data (after a three-byte header that picks
// the piece sizes, fixed or varying, 1 to 300 bytes) hashed in pieces gives
// OpenSSL's digest of the whole, on the portable body and on the body on
// the SHA extensions where this processor has them.
#include <openssl/evp.h>

#include <cstring>
#include <iterator>

#include "fuzz_common.h"
#include "sha256.h"
#include "sha256_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t* message = data + 3;
  const size_t length = size - 3;
  uint8_t expected[32];
  unsigned expectedLength = 0;
  FUZZ_CHECK(EVP_Digest(message, length, expected, &expectedLength, EVP_sha256(), nullptr) == 1);

  for (size_t body = 0; body < std::size(g_sha256Compress.bodies); ++body) {
    const Sha256CompressFunction compress = OfferedBody(g_sha256Compress, body);
    if (compress == nullptr) continue;
    g_sha256Compress.chosen.store(compress);
    ChunkSizes pieces = ChunkSizesFrom(data, 300);
    Sha256Context context;
    Sha256Init(&context);
    for (size_t done = 0; done < length;) {
      const size_t want = static_cast<size_t>(pieces.Next());
      const size_t take = want < length - done ? want : length - done;
      Sha256Update(&context, message + done, take);
      done += take;
    }
    uint8_t digest[32];
    Sha256Final(&context, digest);
    FUZZ_CHECK(std::memcmp(digest, expected, 32) == 0);
  }
  return 0;
}
