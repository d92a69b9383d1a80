#include "builtin_keys.h"

#include <cstring>
#include <string>

#include "sign.h"
#include "sign_format.h"
#include "strong_check.h"

namespace {

// What a test installed; null: the configured table.
struct InstalledKeys {
  const uint8_t* const* records = nullptr;
  int count = 0;
};
InstalledKeys installedLegacy;
InstalledKeys installedStrong;

// A legacy record's identifier as signature lines carry it: its first
// kSignIdentifierSize characters, the one form a publisher can match a
// file's lines against.
int LegacyIdentifier(const uint8_t* record, const uint8_t** identifier) {
  *identifier = record + kKeyIdentifierOffset;
  const int length = record[kKeyIdLengthOffset] | record[kKeyIdLengthOffset + 1] << 8;
  return length < kSignIdentifierSize ? length : kSignIdentifierSize;
}

}  // namespace

int SignLegacyKeyCount() {
  return installedLegacy.records != nullptr ? installedLegacy.count : kBuiltinKeyCount;
}

const uint8_t* SignLegacyKeyAt(int index) {
  if (index < 0 || index >= SignLegacyKeyCount()) return nullptr;
  return installedLegacy.records != nullptr ? installedLegacy.records[index]
                                            : kBuiltinKeyRecords[index];
}

int SignStrongKeyCount() {
  return installedStrong.records != nullptr ? installedStrong.count : kBuiltinStrongKeyCount;
}

const uint8_t* SignStrongKeyAt(int index) {
  if (index < 0 || index >= SignStrongKeyCount()) return nullptr;
  return installedStrong.records != nullptr ? installedStrong.records[index]
                                            : kBuiltinStrongKeyRecords[index];
}

int SignGetBuiltinKey(uint8_t* buffer, int capacity, int* size) {
  if (size != nullptr) *size = kBuiltinKeySize;
  if (buffer == nullptr) return SignOk;
  if (capacity < kBuiltinKeySize) return SignBufferTooSmall;
  std::memcpy(buffer, SignLegacyKeyAt(0), kBuiltinKeySize);
  return SignOk;
}

void SignUseLegacyKeys(const uint8_t* const* records, int count) {
  installedLegacy = records != nullptr && count > 0 ? InstalledKeys{records, count}
                                                    : InstalledKeys{};
}

void SignUseStrongKeys(const uint8_t* const* records, int count) {
  installedStrong = records != nullptr && count >= 0 ? InstalledKeys{records, count}
                                                     : InstalledKeys{};
}

int SignCheckBuiltinStrong(SignRole role, const uint8_t* const* lines, int lineCount,
                           bool lastFirst, uint64_t contentLength,
                           const uint8_t digest[kStrongDigestSize]) {
  const int keyCount = SignStrongKeyCount();
  if (keyCount == 0) return SignOk;
  if (lineCount < 0 || lineCount > kSignStoreLines) return SignBadArgument;
  const uint8_t* inFileOrder[kSignStoreLines];
  for (int i = 0; i < lineCount; ++i) inFileOrder[i] = lines[lastFirst ? lineCount - 1 - i : i];
  bool named = false;
  for (int i = 0; i < keyCount; ++i) {
    const int status = SignStrongVerify(SignStrongKeyAt(i), role, inFileOrder, lineCount,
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

int SignListBuiltinIdentifiers(char* text, int capacity, int* size) {
  std::string list;
  try {
    for (int i = 0; i < SignLegacyKeyCount(); ++i) {
      const uint8_t* identifier = nullptr;
      const int length = LegacyIdentifier(SignLegacyKeyAt(i), &identifier);
      if (i > 0) list += ' ';
      list.append(reinterpret_cast<const char*>(identifier), static_cast<size_t>(length));
    }
    for (int i = 0; i < SignStrongKeyCount(); ++i) {
      list += i == 0 ? '\t' : ' ';
      list.append(reinterpret_cast<const char*>(SignStrongKeyAt(i) + kKeyIdentifierOffset),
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
