// Ed25519 signature verification (pure Ed25519: the message itself is
// signed, no prehash and no context string).
#pragma once

#include <cstddef>
#include <cstdint>

// True when signature (R, then S, 32 bytes each) is a valid signature of the
// length bytes at message under publicKey, accepting and refusing exactly as
// OpenSSL's verifier does:
// - S must be below the group order L; S + L and every other S >= L fail.
// - The key's y is read modulo p, so its 19 encodings from p up decode too,
//   and a zero x with the sign bit set decodes as that point; a y with no
//   point fails. Keys of small or mixed order are not refused for it.
// - The check is cofactorless: the canonical encoding of [S]B - [k]A, with
//   k = SHA-512(R || key bytes || message) mod L, must equal R byte for byte,
//   so a non-canonical R never verifies.
// Allocates nothing and keeps no state; message may be null when length is 0.
bool Ed25519Verify(const uint8_t publicKey[32], const uint8_t* message, size_t length,
                   const uint8_t signature[64]);
