// OpenSSL's big numbers as the independent reference for the group
// arithmetic tests (native only).
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <random>

// Numbers enter as hex, bytes or 16-bit words, become Bn handles that free themselves, and are
// read back in the same forms. The deleters tie each OpenSSL object to its own free function.
// Helpers that take a plain BIGNUM pointer only borrow it, so the handle must outlive the call.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnContextFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnContext = std::unique_ptr<BN_CTX, BnContextFree>;

inline Bn NewBn() { return Bn(BN_new()); }

inline Bn BnFromHex(const char* hex) {
  // A null pointer makes BN_hex2bn allocate the number, which the returned handle then owns.
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, hex);
  return Bn(b);
}

// Little-endian bytes, as the library keeps numbers in byte form.
inline Bn BnFromBytes(const uint8_t* bytes, int length) {
  return Bn(BN_lebin2bn(bytes, length, nullptr));
}

// Little-endian 16-bit words.
inline Bn BnFromWords(const uint16_t* words, int count) {
  // Room for 64 words, so count must not exceed 64. The word 0x1234 is stored as 0x34, 0x12 on any
  // host.
  uint8_t bytes[2 * 64];
  for (int i = 0; i < count; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return BnFromBytes(bytes, 2 * count);
}

inline void BnToWords(const BIGNUM* v, uint16_t* words, int count) {
  uint8_t bytes[2 * 64] = {};
  // Pads with high zero bytes, so a short value still fills count words; v must fit in them.
  BN_bn2lebinpad(v, bytes, 2 * count);
  for (int i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

inline void BnToBytes(const BIGNUM* v, uint8_t* bytes, int length) {
  BN_bn2lebinpad(v, bytes, length);
}

inline bool BnEqual(const BIGNUM* a, const BIGNUM* b) { return BN_cmp(a, b) == 0; }

inline std::string BnHex(const BIGNUM* v) {
  char* text = BN_bn2hex(v);
  std::string out(text);
  OPENSSL_free(text);
  return out;
}
