// SHA-256, streaming: any number of updates of any length, then one final.
#pragma once

#include <cstddef>
#include <cstdint>

// A plain value the caller owns: copy it whole to save and restore a state.
struct Sha256Context {
  uint32_t h[8];         // chaining words
  uint64_t byteCount;    // message bytes absorbed so far
  uint8_t buffer[64];    // the partial block, buffered bytes first
  uint32_t bufferUsed;   // bytes held in buffer, 0..63
};

// Starts a message with the standard initial chaining value.
void Sha256Init(Sha256Context* context);

// Absorbs length bytes from bytes (any alignment; length 0 does nothing, and
// bytes may then be null).
void Sha256Update(Sha256Context* context, const void* bytes, size_t length);

// Pads, compresses the last block(s) and writes the 32-byte digest. The
// context is spent afterwards: start again with Sha256Init.
void Sha256Final(Sha256Context* context, uint8_t digest[32]);
