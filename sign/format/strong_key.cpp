#include "strong_key.h"

#include <cstring>

#include "key_record.h"
#include "sha256.h"
#include "sign_status.h"
#include "text_codec.h"

namespace {

constexpr int kIdentifierDigestBytes = 17;  // 23 characters, of which 22 are taken

uint32_t ReadLittleEndian(const uint8_t* p, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void WriteLittleEndian(uint8_t* p, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void SignStrongIdentifier(const uint8_t publicKey[kStrongPublicKeySize],
                          uint8_t identifier[kStrongIdentifierSize]) {
  Sha256Context context;
  Sha256Init(&context);
  Sha256Update(&context, kStrongIdentifierDomain, sizeof kStrongIdentifierDomain);
  Sha256Update(&context, publicKey, kStrongPublicKeySize);
  uint8_t digest[32];
  Sha256Final(&context, digest);
  char text[24];
  SignEncodeText(digest, kIdentifierDigestBytes, text, sizeof text);
  std::memcpy(identifier, text, kStrongIdentifierSize);
}

void SignMakeStrongKeyRecord(const uint8_t publicKey[kStrongPublicKeySize],
                             uint8_t record[kStrongKeyRecordSize]) {
  WriteLittleEndian(record + kKeyLengthOffset, kStrongKeyRecordSize, 2);
  WriteLittleEndian(record + kKeyVersionOffset, kStrongKeyVersion, 4);
  WriteLittleEndian(record + kKeyIdLengthOffset, kStrongIdentifierSize, 2);
  SignStrongIdentifier(publicKey, record + kKeyIdentifierOffset);
  std::memcpy(record + kKeyIdentifierOffset + kStrongIdentifierSize, publicKey,
              kStrongPublicKeySize);
  WriteLittleEndian(record + kKeyChecksumOffset,
                    SignKeyChecksum(record + kKeyLengthOffset,
                                    kStrongKeyRecordSize - kKeyLengthOffset),
                    4);
}

int SignLoadStrongKey(const uint8_t* record, StrongKey* key) {
  if (record == nullptr) return SignBadArgument;
  if (ReadLittleEndian(record + kKeyLengthOffset, 2) != kStrongKeyRecordSize) return SignBadKey;
  if (SignKeyChecksum(record + kKeyLengthOffset, kStrongKeyRecordSize - kKeyLengthOffset) !=
      ReadLittleEndian(record + kKeyChecksumOffset, 4)) {
    return SignBadKey;
  }
  if (ReadLittleEndian(record + kKeyVersionOffset, 4) != kStrongKeyVersion) return SignKeyVersion;
  if (ReadLittleEndian(record + kKeyIdLengthOffset, 2) != kStrongIdentifierSize) return SignBadKey;
  const uint8_t* publicKey = record + kKeyIdentifierOffset + kStrongIdentifierSize;
  uint8_t identifier[kStrongIdentifierSize];
  SignStrongIdentifier(publicKey, identifier);
  if (std::memcmp(identifier, record + kKeyIdentifierOffset, kStrongIdentifierSize) != 0) {
    return SignBadKey;
  }
  if (key != nullptr) {
    std::memcpy(key->identifier, identifier, kStrongIdentifierSize);
    std::memcpy(key->publicKey, publicKey, kStrongPublicKeySize);
  }
  return SignOk;
}
