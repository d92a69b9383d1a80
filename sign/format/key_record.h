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

// 1 for a record tagged "0001", 2 for "0002", 0 for the byte form; -1006 for
// a missing record.
int SignKeyForm(const uint8_t* record);

// The unsigned 32-bit sum of count bytes.
uint32_t SignKeyChecksum(const uint8_t* bytes, int count);

// The checks of a byte-form record, in the order they are made. Every
// failure but the version's makes the record malformed (-1002).
enum SignKeyCheck : int {
  SignKeyPasses = 0,
  SignKeyTruncated,           // fewer bytes than the 12 of the fixed fields
  SignKeyLengthOutOfRange,    // length field outside 35 to 396
  SignKeyShorterThanLength,   // fewer bytes than the length field gives
  SignKeyChecksumMismatch,
  SignKeyVersionTooNew,       // version above 1 (-1004)
  SignKeyIdentifierOutOfRange,  // identifier length outside 23 to 128
  SignKeyIdentifierPastEnd,   // identifier runs past the record's length
};

// Checks the byte form of which held bytes are present; more than 396 are
// never looked at. *length, when given, receives the record's length once
// the length field has passed.
SignKeyCheck SignCheckKeyBytes(const uint8_t* bytes, int held, int* length);

// A failed check in a few lowercase words ("checksum mismatch").
const char* SignKeyCheckText(SignKeyCheck check);

// Checks the record and, when state is given, loads the key into it (state
// must be cleared beforehand; a failure leaves it untouched). *length, when
// given, receives the record's length once the length field has passed.
// A byte-form record is read up to its length field; a text record up to its
// zero byte and at most 529 characters after the tag. Returns 0, -1006
// (missing record), -1002 (malformed: text too long, length out of range or
// more than the text supplies, checksum, identifier length out of range or
// running past the record) or -1004 (version above 1).
int SignLoadKey(VerifyState* state, const uint8_t* record, int* length);

