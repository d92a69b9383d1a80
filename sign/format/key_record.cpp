#include "key_record.h"

#include <cstring>

#include "group_constants.h"
#include "sign_status.h"
#include "text_codec.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

int SignKeyForm(const uint8_t* record) {
  if (record == nullptr) return SignBadArgument;
  if (std::memcmp(record, "0001", kKeyTagSize) == 0) return 1;
  if (std::memcmp(record, "0002", kKeyTagSize) == 0) return 2;
  return 0;
}

uint32_t SignKeyChecksum(const uint8_t* bytes, int count) {
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

SignKeyCheck SignCheckKeyBytes(const uint8_t* bytes, int held, int* lengthOut) {
  if (held < kKeyIdentifierOffset) return SignKeyTruncated;
  const int length = ReadU16(bytes + kKeyLengthOffset);
  if (length < kKeyMinLength || length > kKeyMaxLength) return SignKeyLengthOutOfRange;
  if (length > held) return SignKeyShorterThanLength;
  if (lengthOut != nullptr) *lengthOut = length;
  if (SignKeyChecksum(bytes + kKeyLengthOffset, length - kKeyLengthOffset) !=
      ReadU32(bytes + kKeyChecksumOffset)) {
    return SignKeyChecksumMismatch;
  }
  if (static_cast<int32_t>(ReadU32(bytes + kKeyVersionOffset)) > kKeyMaxVersion) {
    return SignKeyVersionTooNew;
  }
  const int idLength = static_cast<int16_t>(ReadU16(bytes + kKeyIdLengthOffset));
  if (idLength < kKeyMinIdentifier || idLength > kKeyMaxIdentifier) {
    return SignKeyIdentifierOutOfRange;
  }
  if (kKeyIdentifierOffset + idLength > length) return SignKeyIdentifierPastEnd;
  return SignKeyPasses;
}

const char* SignKeyCheckText(SignKeyCheck check) {
  switch (check) {
    case SignKeyPasses: return "no fault";
    case SignKeyTruncated: return "truncated";
    case SignKeyLengthOutOfRange: return "length field out of range";
    case SignKeyShorterThanLength: return "shorter than its length field";
    case SignKeyChecksumMismatch: return "checksum mismatch";
    case SignKeyVersionTooNew: return "unsupported version";
    case SignKeyIdentifierOutOfRange: return "identifier length out of range";
    case SignKeyIdentifierPastEnd: return "identifier runs past the record";
  }
  return "unknown fault";
}

int SignLoadKey(VerifyState* state, const uint8_t* record, int* lengthOut) {
  if (record == nullptr) return SignBadArgument;
  const uint8_t* bytes = record;
  // For the text form: how many record bytes the text supplied. The byte form
  // is trusted to hold what its length field says.
  int supplied = kKeyMaxLength;
  uint8_t decoded[kKeyMaxLength];
  if (SignKeyForm(record) != 0) {
    const char* text = reinterpret_cast<const char*>(record + kKeyTagSize);
    // Counting stops one past the limit, so a long text is refused without reading it all.
    int chars = 0;
    while (chars <= kKeyMaxTextChars && text[chars] != '\0') ++chars;
    if (chars > kKeyMaxTextChars) return SignBadKey;
    std::memset(decoded, 0, sizeof decoded);
    supplied = SignDecodeText(text, chars, decoded, kKeyMaxLength);
    bytes = decoded;
  }

  int length = 0;
  const SignKeyCheck check = SignCheckKeyBytes(bytes, supplied, &length);
  if (lengthOut != nullptr && length != 0) *lengthOut = length;
  if (check == SignKeyVersionTooNew) return SignKeyVersion;
  if (check != SignKeyPasses) return SignBadKey;
  if (state == nullptr) return SignOk;
  const int idLength = static_cast<int16_t>(ReadU16(bytes + kKeyIdLengthOffset));

  std::memcpy(state->signerLabel, kSignerLabel, sizeof kSignerLabel);
  state->signerLabel[sizeof kSignerLabel] = 0;
  std::memcpy(state->keyIdentifier, bytes + kKeyIdentifierOffset, static_cast<size_t>(idLength));
  state->keyIdentifier[idLength] = 0;
  const uint8_t* number = bytes + kKeyIdentifierOffset + idLength;
  int remaining = length - (kKeyIdentifierOffset + idLength);
  for (int slot = 0; slot < kKeyNumberSlots && remaining > 0; ++slot) {
    const int take = remaining < kKeyNumberSize ? remaining : kKeyNumberSize;
    std::memcpy(state->keyNumbers[slot], number, static_cast<size_t>(take));
    number += take;
    remaining -= take;
  }
  return SignOk;
}
