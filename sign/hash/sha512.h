// SHA-512, streaming, portable: the hash Ed25519 verification needs.
#pragma once

#include <cstddef>
#include <cstdint>

// A plain value the caller owns: copy it whole to save and restore a state.
struct Sha512Context {
  uint64_t h[8];          // chaining words
  uint64_t byteCount;     // message bytes absorbed so far (messages below 2^61 bytes)
  uint8_t buffer[128];    // the partial block, buffered bytes first
  uint32_t bufferUsed;    // bytes held in buffer, 0..127
};

// Starts a message with the standard initial chaining value.
void Sha512Init(Sha512Context* context);

// Absorbs length bytes from bytes (any alignment; length 0 does nothing, and
// bytes may then be null).
void Sha512Update(Sha512Context* context, const void* bytes, size_t length);

// Pads, compresses the last block(s) and writes the 64-byte digest. The
// context is spent afterwards: start again with Sha512Init.
void Sha512Final(Sha512Context* context, uint8_t digest[64]);
