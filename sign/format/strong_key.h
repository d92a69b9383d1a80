// Strong public keys (Ed25519) as key records, and the identifier that their
// signature lines carry.
#pragma once

#include <cstdint>

#include "sign_format.h"

// Byte form, laid out like a legacy record so that a legacy loader refuses it
// as a newer version (-1004) instead of misreading it: checksum (4, the sum of
// the bytes after it), length (2) = 66, version (4) = 2, identifier length
// (2) = 22, the 22 identifier characters, the 32-byte Ed25519 public key.
constexpr int kStrongKeyVersion = 2;
constexpr int kStrongIdentifierSize = kSignIdentifierSize;
constexpr int kStrongPublicKeySize = 32;
constexpr int kStrongKeyRecordSize = 12 + kStrongIdentifierSize + kStrongPublicKeySize;  // 66

// The identifier is derived from the public key, so that each strong key
// names its own lines and a record cannot borrow another key's identifier.
constexpr char kStrongIdentifierDomain[] = "Quarmel strong key identifier 1";

struct StrongKey {
  uint8_t identifier[kStrongIdentifierSize];
  uint8_t publicKey[kStrongPublicKeySize];
};

// The 22 identifier characters of a public key: the first 22 characters of
// the text encoding of SHA-256(domain text with its zero byte | key).
void SignStrongIdentifier(const uint8_t publicKey[kStrongPublicKeySize],
                          uint8_t identifier[kStrongIdentifierSize]);

// The byte-form record of a public key.
void SignMakeStrongKeyRecord(const uint8_t publicKey[kStrongPublicKeySize],
                             uint8_t record[kStrongKeyRecordSize]);

// Checks a byte-form record and loads it into key (when given). Returns 0,
// -1006 (missing record), -1002 (length, checksum, identifier length, or an
// identifier that is not the key's) or -1004 (another version).
int SignLoadStrongKey(const uint8_t* record, StrongKey* key);
