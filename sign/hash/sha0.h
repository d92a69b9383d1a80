// SHA-0, the hash of FIPS PUB 180 (SHA-1 without the rotation in its message
// schedule), with two particulars that stored signatures rely on: the digest
// is written least significant byte first within each chaining word, and
// ShaFinal leaves each chaining word holding only its former top byte.
#pragma once

#include <cstdint>

// A plain value: copy it whole to save and restore a hashing state.
struct ShaContext {
  uint8_t digest[20];   // valid after ShaFinal
  uint32_t byteCount;   // message bytes absorbed, modulo 2^32
  uint32_t h[5];        // chaining words H0..H4
  uint32_t w[16];       // block buffer, big-endian words; also the rolling schedule
  uint16_t bytesLeft;   // bytes still to come in the current word, 4..1
  uint16_t wordIndex;   // current word, 0..15
};

// Starts a message: byte count 0, standard initial chaining value. The buffer
// and the digest are not cleared. A caller may overwrite h[] right after this
// to start from another chaining value; the byte count still starts at 0.
void ShaInit(ShaContext* context);

// Absorbs length bytes (1..32767; 0 does nothing). Any alignment of bytes.
void ShaUpdate(ShaContext* context, const void* bytes, int16_t length);

// Pads, appends the bit length, compresses, writes digest[] and leaves each
// h[i] as its former most significant byte (h[i] == digest[4i + 3]).
void ShaFinal(ShaContext* context);

// Compresses the sixteen buffer words into the chaining words.
void ShaBlock(ShaContext* context);
