// Public keys as key records, in byte form or as tagged text, and the
// built-in key that the library carries.
#pragma once

#include <cstdint>

#include "verify_state.h"

// Byte form, integers little-endian: checksum (4), length (2), version (4),
// identifier length n (2), n identifier characters, then up to four key
// numbers of 64 bytes each up to the end of the record.
constexpr int kKeyChecksumOffset = 0;
constexpr int kKeyLengthOffset = 4;
constexpr int kKeyVersionOffset = 6;
constexpr int kKeyIdLengthOffset = 10;
constexpr int kKeyIdentifierOffset = 12;
constexpr int kKeyMinLength = 35;
constexpr int kKeyMaxLength = 396;
constexpr int kKeyMaxVersion = 1;
constexpr int kKeyMinIdentifier = 23;
constexpr int kKeyMaxIdentifier = 128;
constexpr int kKeyNumberSize = 64;
constexpr int kKeyNumberSlots = 4;
// Text form: a four-character tag, then the byte form encoded, ending with a zero byte.
constexpr int kKeyTagSize = 4;
constexpr int kKeyMaxTextChars = 528;  // 528 / 4 * 3 + 528 % 4 = 396
constexpr int kBuiltinKeySize = 228;

extern const uint8_t kBuiltinKeyRecord[kBuiltinKeySize];

// 1 for a record tagged "0001", 2 for "0002", 0 for the byte form; -1006 for
// a missing record.
int SignKeyForm(const uint8_t* record);

// The unsigned 32-bit sum of count bytes.
uint32_t SignKeyChecksum(const uint8_t* bytes, int count);

// Checks the record and, when state is given, loads the key into it (state
// must be cleared beforehand; a failure leaves it untouched). *length, when
// given, receives the record's length once the length field has passed.
// A byte-form record is read up to its length field; a text record up to its
// zero byte and at most 529 characters after the tag. Returns 0, -1006
// (missing record), -1002 (malformed: text too long, length out of range or
// more than the text supplies, checksum, identifier length out of range or
// running past the record) or -1004 (version above 1).
int SignLoadKey(VerifyState* state, const uint8_t* record, int* length);

// Writes 228 to *size when given; copies the built-in key record to buffer
// when given and capacity is at least 228 (else -1016). Returns 0 or -1016.
int SignGetBuiltinKey(uint8_t* buffer, int capacity, int* size);
