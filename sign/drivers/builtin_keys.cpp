#include "builtin_keys.h"

#include <cstring>
#include <string>

#include "sign.h"
#include "sign_format.h"
#include "strong_check.h"

namespace {

// A legacy record's identifier as signature lines carry it: its first
// kSignIdentifierSize characters, the one form a publisher can match a
// file's lines against.
int LegacyIdentifier(const uint8_t* record, const uint8_t** identifier) {
  *identifier = record + kKeyIdentifierOffset;
  const int length = record[kKeyIdLengthOffset] | record[kKeyIdLengthOffset + 1] << 8;
  return length < kSignIdentifierSize ? length : kSignIdentifierSize;
}

}  // namespace

const uint8_t* SignLegacyKeyAt(const SignKeySet& keys, int index) {
  if (index < 0 || index >= keys.legacyCount) return nullptr;
  return keys.legacy + static_cast<size_t>(index) * kBuiltinKeySize;
}

const uint8_t* SignStrongKeyAt(const SignKeySet& keys, int index) {
  if (index < 0 || index >= keys.strongCount) return nullptr;
  return keys.strong + static_cast<size_t>(index) * kStrongKeyRecordSize;
}

int SignGetBuiltinKey(uint8_t* buffer, int capacity, int* size) {
  if (size != nullptr) *size = kBuiltinKeySize;
  if (buffer == nullptr) return SignOk;
  if (capacity < kBuiltinKeySize) return SignBufferTooSmall;
  std::memcpy(buffer, SignLegacyKeyAt(kSignBuiltinKeys, 0), kBuiltinKeySize);
  return SignOk;
}

int SignCheckStrongKeys(const SignKeySet& keys, SignRole role, const uint8_t* const* lines,
                        int lineCount, bool lastFirst, uint64_t contentLength,
                        const uint8_t digest[kStrongDigestSize]) {
  const int keyCount = keys.strongCount;
  if (keyCount == 0) return SignOk;
  if (lineCount < 0 || lineCount > kSignStoreLines) return SignBadArgument;
  const uint8_t* inFileOrder[kSignStoreLines];
  for (int i = 0; i < lineCount; ++i) inFileOrder[i] = lines[lastFirst ? lineCount - 1 - i : i];
  bool named = false;
  for (int i = 0; i < keyCount; ++i) {
    const int status = SignStrongVerify(SignStrongKeyAt(keys, i), role, inFileOrder, lineCount,
                                        contentLength, digest);
    if (status == SignOk) return SignOk;
    if (status == SignBadSignature) {
      named = true;
    } else if (status != SignNoSignature) {
      return status;
    }
  }
  return named ? SignBadSignature : SignNoSignature;
}

int SignListKeyIdentifiers(const SignKeySet& keys, char* text, int capacity, int* size) {
  std::string list;
  try {
    for (int i = 0; i < keys.legacyCount; ++i) {
      const uint8_t* identifier = nullptr;
      const int length = LegacyIdentifier(SignLegacyKeyAt(keys, i), &identifier);
      if (i > 0) list += ' ';
      list.append(reinterpret_cast<const char*>(identifier), static_cast<size_t>(length));
    }
    for (int i = 0; i < keys.strongCount; ++i) {
      list += i == 0 ? '\t' : ' ';
      list.append(reinterpret_cast<const char*>(SignStrongKeyAt(keys, i) + kKeyIdentifierOffset),
                  kStrongIdentifierSize);
    }
  } catch (...) {
    return SignNoMemory;
  }
  const int needed = static_cast<int>(list.size()) + 1;
  if (size != nullptr) *size = needed;
  if (text == nullptr) return SignOk;
  if (capacity < needed) return SignBufferTooSmall;
  std::memcpy(text, list.c_str(), static_cast<size_t>(needed));
  return SignOk;
}
