// The strong triple: three ordinary signature lines back to back, named by
// the strong key's identifier, that together carry one 64-byte Ed25519
// signature. Every scanner and legacy verifier takes them for lines of
// another key.
#pragma once

#include <cstdint>

#include "sign_format.h"
#include "strong_key.h"

// Each line's 27 signature bytes: the triple's version, the line's position
// in the triple (0, 1, 2), then 25 bytes of the signature, line 0 first; the
// 11 bytes past the signature's end in line 2 are zero.
constexpr int kStrongTripleLines = 3;
// Version 2 names the role in its statement; version 1 was never released
// and is refused like any malformed triple.
constexpr int kStrongTripleVersion = 2;
constexpr int kStrongSignatureSize = 64;
constexpr int kStrongVersionByte = 0;
constexpr int kStrongPositionByte = 1;
constexpr int kStrongPieceOffset = 2;
constexpr int kStrongPieceSize = kSignSignatureBytes - kStrongPieceOffset;  // 25
static_assert(kStrongTripleLines * kStrongPieceSize >= kStrongSignatureSize,
              "the triple carries the whole signature");

// Finds the triple of identifier among lineCount lines in file order and
// takes its signature. The lines that name identifier must be exactly three,
// back to back, in positions 0, 1, 2, of this version, with fully decoded
// text and zero padding. Returns 0; -1014 when no line names identifier;
// -1001 when the lines that do are not such a triple.
int SignFindStrongTriple(const uint8_t* const* lines, int lineCount,
                         const uint8_t identifier[kStrongIdentifierSize],
                         uint8_t signature[kStrongSignatureSize]);

// Writes the three lines of the triple, in file order.
void SignMakeStrongTriple(const uint8_t identifier[kStrongIdentifierSize],
                          const uint8_t signature[kStrongSignatureSize],
                          uint8_t lines[kStrongTripleLines][kSignLineSize]);
