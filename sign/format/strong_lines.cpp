#include "strong_lines.h"

#include <cstring>

#include "sign_status.h"
#include "text_codec.h"

namespace {

bool NamesKey(const uint8_t* line, const uint8_t identifier[kStrongIdentifierSize]) {
  return std::memcmp(line + kSignIdentifierOffset, identifier, kStrongIdentifierSize) == 0;
}

// Takes line position's piece of the signature; false unless the line is
// exactly what SignMakeStrongTriple writes for that position.
bool TakePiece(const uint8_t* line, int position, uint8_t signature[kStrongSignatureSize]) {
  uint8_t payload[kSignSignatureBytes];
  if (SignDecodeText(reinterpret_cast<const char*>(line + kSignTextOffset), kSignTextSize, payload,
                     kSignSignatureBytes) != kSignSignatureBytes) {
    return false;
  }
  if (payload[kStrongVersionByte] != kStrongTripleVersion ||
      payload[kStrongPositionByte] != position) {
    return false;
  }
  for (int i = 0; i < kStrongPieceSize; ++i) {
    const int at = position * kStrongPieceSize + i;
    const uint8_t byte = payload[kStrongPieceOffset + i];
    if (at < kStrongSignatureSize) {
      signature[at] = byte;
    } else if (byte != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int SignFindStrongTriple(const uint8_t* const* lines, int lineCount,
                         const uint8_t identifier[kStrongIdentifierSize],
                         uint8_t signature[kStrongSignatureSize]) {
  if (lines == nullptr || identifier == nullptr || signature == nullptr || lineCount < 0) {
    return SignBadArgument;
  }
  int first = -1;
  int named = 0;
  for (int i = 0; i < lineCount; ++i) {
    if (!NamesKey(lines[i], identifier)) continue;
    if (first < 0) first = i;
    ++named;
  }
  if (named == 0) return SignNoSignature;
  if (named != kStrongTripleLines) return SignBadSignature;
  // Exactly three lines name the key; they form the triple only back to back.
  for (int position = 0; position < kStrongTripleLines; ++position) {
    const int at = first + position;
    if (at >= lineCount || !NamesKey(lines[at], identifier) ||
        !TakePiece(lines[at], position, signature)) {
      return SignBadSignature;
    }
  }
  return SignOk;
}

void SignMakeStrongTriple(const uint8_t identifier[kStrongIdentifierSize],
                          const uint8_t signature[kStrongSignatureSize],
                          uint8_t lines[kStrongTripleLines][kSignLineSize]) {
  for (int position = 0; position < kStrongTripleLines; ++position) {
    uint8_t* line = lines[position];
    uint8_t payload[kSignSignatureBytes] = {};
    payload[kStrongVersionByte] = kStrongTripleVersion;
    payload[kStrongPositionByte] = static_cast<uint8_t>(position);
    for (int i = 0; i < kStrongPieceSize; ++i) {
      const int at = position * kStrongPieceSize + i;
      if (at < kStrongSignatureSize) payload[kStrongPieceOffset + i] = signature[at];
    }
    std::memcpy(line, kSignOpening, kSignOpeningSize);
    std::memcpy(line + kSignIdentifierOffset, identifier, kStrongIdentifierSize);
    SignEncodeText(payload, kSignSignatureBytes, reinterpret_cast<char*>(line + kSignTextOffset),
                   kSignTextSize);
    line[kSignClosingOffset] = kSignClosingByte;
    line[kSignClosingOffset + 1] = kSignClosingByte;
  }
}
