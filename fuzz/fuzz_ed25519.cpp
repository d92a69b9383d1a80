// Ed25519 verification against OpenSSL's verifier as the oracle: the same
// verdict on every input. The first byte picks how the rest is read, so that
// the fuzzer reaches accepted signatures too, not only refusals:
//   0: raw key (32 bytes), signature (64), message (the rest);
//   1: as 0 with S cut below 2^253, so that the key is always decoded;
//   2: a key and an R from the small-order points and their other
//      encodings, then S (32 bytes, cut below 2^253) and the message;
//   3: OpenSSL signs the message with a key made from a 32-byte seed, then
//      one change (kind, place, value: 3 bytes) is made to key, signature
//      or message.
// Each input is verified on every path the processor runs.
#include <openssl/evp.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "ed25519.h"
#include "ed25519_paths.h"
#include "fuzz_common.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The small-order points, the identity and the order-2 point with the sign
// bit set, the identity as y = p + 1, and the order-4 y = 0 as y = p.
const uint8_t kSpecialPoints[][32] = {
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x85},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0xfa},
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};
constexpr size_t kSpecialCount = sizeof kSpecialPoints / sizeof kSpecialPoints[0];

bool OpensslVerifies(const uint8_t* key, const uint8_t* message, size_t length,
                     const uint8_t* signature) {
  Key pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32), EVP_PKEY_free);
  if (!pkey) return false;
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature, 64, message, length) == 1;
}

// Signs with OpenSSL under the key made from seed; false where it cannot.
bool OpensslSigns(const uint8_t* seed, const uint8_t* message, size_t length, uint8_t key[32],
                  uint8_t signature[64]) {
  Key pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32), EVP_PKEY_free);
  if (!pkey) return false;
  size_t keyLength = 32, signatureLength = 64;
  if (EVP_PKEY_get_raw_public_key(pkey.get(), key, &keyLength) != 1) return false;
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestSign(context.get(), signature, &signatureLength, message, length) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  // The fixed fields, zero where the input is short.
  uint8_t fixed[100] = {};
  const size_t fixedSize = mode == 2 ? 34 : mode == 3 ? 35 : 96;
  const size_t have = size - 1 < fixedSize ? size - 1 : fixedSize;
  std::memcpy(fixed, data + 1, have);
  const uint8_t* message = data + 1 + have;
  const size_t length = size - 1 - have;

  uint8_t key[32], signature[64];
  std::vector<uint8_t> changed(message, message + length);
  switch (mode) {
    case 0:
    case 1:
      std::memcpy(key, fixed, 32);
      std::memcpy(signature, fixed + 32, 64);
      if (mode == 1) signature[63] &= 0x1f;
      break;
    case 2:
      std::memcpy(key, kSpecialPoints[fixed[0] % kSpecialCount], 32);
      std::memcpy(signature, kSpecialPoints[fixed[1] % kSpecialCount], 32);
      std::memcpy(signature + 32, fixed + 2, 32);
      signature[63] &= 0x1f;
      break;
    default: {
      if (!OpensslSigns(fixed, message, length, key, signature)) return 0;
      const int kind = fixed[32] % 4;
      const uint8_t value = fixed[34] != 0 ? fixed[34] : 1;
      if (kind == 1) signature[fixed[33] % 64] ^= value;
      if (kind == 2) key[fixed[33] % 32] ^= value;
      if (kind == 3 && !changed.empty()) changed[fixed[33] % changed.size()] ^= value;
      FUZZ_CHECK(kind != 0 || Ed25519Verify(key, changed.data(), changed.size(), signature));
    }
  }
  // Every path this processor runs must give OpenSSL's verdict.
  static const std::vector<Ed25519Path> paths = OfferedEd25519Paths();
  const bool expected = OpensslVerifies(key, changed.data(), changed.size(), signature);
  for (const Ed25519Path& path : paths) {
    ChooseEd25519Path(path);
    FUZZ_CHECK(Ed25519Verify(key, changed.data(), changed.size(), signature) == expected);
  }
  return 0;
}
