// The work record of one signature check, and the check itself.
#pragma once

#include <cstdint>

#include "sha0.h"

struct VerifyState {
  uint8_t signerLabel[21];     // the library's label, then a zero byte
  uint8_t keyIdentifier[129];  // identifier text, zero-padded; byte 128 catches a 128-char id's terminator
  uint8_t keyNumbers[4][64];   // y*R, y^(2^24)*R, y^(2^48)*R mod p (LE bytes, Montgomery form); [3] unused
  ShaContext contentHash;      // finished hash of the signed content
  uint8_t sigS[32];            // s in bytes 0..17, rest zero
  uint8_t sigE[32];            // e in bytes 0..8, rest zero
  uint8_t transcript[212];     // label (20) | identifier area (128) | commitment r' (64)
};

// 0 when (sigS, sigE) is a valid signature of the content hashed in
// contentHash under the loaded key, else SignBadSignature (sign.h). Writes
// only transcript.
int SignVerifyOne(VerifyState* state);

// r' = g^s * y^e mod p, in 64 little-endian bytes below p. s is 18 bytes, e 9.
void SignCommitment(const uint8_t s[18], const uint8_t e[9], const uint8_t key0[64],
                    const uint8_t key1[64], const uint8_t key2[64], uint8_t out[64]);
