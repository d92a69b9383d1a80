#include "strong_test_signer.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "strong_key.h"
#include "strong_lines.h"
#include "strong_statement.h"
#include "text_codec.h"

namespace {

StrongTestKey KeyFromSecret(const uint8_t secret[32]) {
  StrongTestKey key;
  std::memcpy(key.secret, secret, 32);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret, 32), EVP_PKEY_free);
  uint8_t publicKey[kStrongPublicKeySize];
  size_t length = sizeof publicKey;
  if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), publicKey, &length) != 1)
    throw std::runtime_error("OpenSSL cannot derive an Ed25519 public key");
  uint8_t record[kStrongKeyRecordSize];
  SignMakeStrongKeyRecord(publicKey, record);
  key.record.assign(reinterpret_cast<const char*>(record), sizeof record);
  key.identifier = key.record.substr(12, kStrongIdentifierSize);
  return key;
}

}  // namespace

const StrongTestKey& DevelopmentStrongKey() {
  static const StrongTestKey key = [] {
    const char* hex = QUARMEL_DEV_STRONG_KEY_SECRET;
    uint8_t secret[32];
    for (int i = 0; i < 32; ++i) {
      unsigned byte = 0;
      std::sscanf(hex + 2 * i, "%2x", &byte);
      secret[i] = static_cast<uint8_t>(byte);
    }
    return KeyFromSecret(secret);
  }();
  return key;
}

StrongTestKey MakeStrongTestKey(uint32_t seed) {
  uint8_t secret[32];
  uint8_t input[4] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8),
                      static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24)};
  SHA256(input, sizeof input, secret);
  return KeyFromSecret(secret);
}

namespace {

std::string TripleOverStatement(const StrongTestKey& key, const uint8_t* statement, size_t size) {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.secret, 32), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  uint8_t signature[kStrongSignatureSize];
  size_t length = sizeof signature;
  if (!pkey || !md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(md.get(), signature, &length, statement, size) != 1)
    throw std::runtime_error("OpenSSL cannot sign with Ed25519");
  uint8_t lines[kStrongTripleLines][kSignLineSize];
  SignMakeStrongTriple(reinterpret_cast<const uint8_t*>(key.identifier.data()), signature, lines);
  return std::string(reinterpret_cast<const char*>(lines), sizeof lines);
}

}  // namespace

std::string StrongTripleOf(const StrongTestKey& key, const std::string& content, SignRole role) {
  uint8_t digest[kStrongDigestSize];
  SHA256(reinterpret_cast<const uint8_t*>(content.data()), content.size(), digest);
  uint8_t statement[kStrongStatementSize];
  SignStrongStatement(role, content.size(), digest, statement);
  return TripleOverStatement(key, statement, sizeof statement);
}

std::string StrongVersion1TripleOf(const StrongTestKey& key, const std::string& content) {
  static const char kDomain[] = "Quarmel strong signature 1";
  std::string statement(kDomain, sizeof kDomain);
  for (int i = 0; i < 8; ++i) statement += static_cast<char>(static_cast<uint64_t>(content.size()) >> (8 * i));
  uint8_t digest[kStrongDigestSize];
  SHA256(reinterpret_cast<const uint8_t*>(content.data()), content.size(), digest);
  statement.append(reinterpret_cast<const char*>(digest), sizeof digest);
  std::string triple = TripleOverStatement(
      key, reinterpret_cast<const uint8_t*>(statement.data()), statement.size());
  // The same lines with the version byte the first version wrote.
  for (int line = 0; line < kStrongTripleLines; ++line) {
    char* text = &triple[static_cast<size_t>(line) * kSignLineSize + kSignTextOffset];
    uint8_t payload[kSignSignatureBytes];
    SignDecodeText(text, kSignTextSize, payload, kSignSignatureBytes);
    payload[kStrongVersionByte] = 1;
    SignEncodeText(payload, kSignSignatureBytes, text, kSignTextSize);
  }
  return triple;
}
