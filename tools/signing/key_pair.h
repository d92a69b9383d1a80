// Making key pairs and the public key record that goes with a secret key.
#pragma once

#include <string>

#include "key_record.h"
#include "secret_key.h"

constexpr int kKeyRecordVersion = 1;
// Records carry three key numbers.
constexpr int kKeyNumbersUsed = 3;
// The library builds in one record of kBuiltinKeySize bytes, so the only
// identifier length a key whose signatures reach the library can have: 24.
constexpr int kBuiltinIdentifierLength = kBuiltinKeySize - kKeyIdentifierOffset -
                                         kKeyNumbersUsed * kKeyNumberSize;
constexpr int kDefaultIdentifierLength = kBuiltinIdentifierLength;
constexpr char kKeyRecordTextTag[] = "0001";

// An identifier of length characters drawn uniformly from the alphabet;
// false when the random generator fails.
bool RandomIdentifier(int length, std::string* identifier);

// The byte-form key record of key: version 1, its identifier, and the key
// numbers y*R, y^(2^24)*R, y^(2^48)*R mod p with y = g^(-x), R = 2^512.
// Fails for a secret outside [1, q-1].
bool DerivePublicRecord(const SecretKey& key, std::string* record, std::string* problem);

// A new secret x uniform in [1, q-1] under identifier, and its public record.
bool MakeKeyPair(const std::string& identifier, SecretKey* key, std::string* record,
                 std::string* problem);

// The text form of a byte-form record: the tag "0001", then the record encoded
// with the signature text codec.
std::string PublicRecordText(const std::string& record);

// True when record (byte or text form) holds the committed development TEST
// KEY: its identifier and every key number, not the identifier alone, since
// any new key may be given that identifier.
bool IsDevelopmentKeyRecord(const std::string& record);

// True when key is the development TEST KEY: its derived record is that one.
bool IsDevelopmentKey(const SecretKey& key);
