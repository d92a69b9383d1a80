// The seam between SHA-256's message handling and its block compression, so
// that a compression on processor extensions, chosen at run time, can
// replace the portable one without touching Sha256Update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "body_choice.h"

// Compresses count whole 64-byte blocks, read big-endian from blocks (any
// alignment), into the chaining words h. Leaves no other state.
using Sha256CompressFunction = void (*)(uint32_t h[8], const uint8_t* blocks, size_t count);

// The portable compression.
void Sha256CompressBlocksPortable(uint32_t h[8], const uint8_t* blocks, size_t count);

// The compression on the processor's SHA extensions (x86 only); call it only
// where g_sha256Compress offers it.
void Sha256CompressBlocksShaExt(uint32_t h[8], const uint8_t* blocks, size_t count);

// The compressions Sha256Update and Sha256Final choose from: portable, then
// on the SHA extensions.
extern BodyChoice<Sha256CompressFunction, 2> g_sha256Compress;

// The 64 round constants, 16-byte aligned so that vector bodies load them
// four at a time.
extern const uint32_t kSha256RoundConstants[64];
