// The seam between HashPairUpdate and the compression that takes whole
// blocks into both hashes, so that a body running both on processor
// extensions, chosen at run time, can replace the two compressions in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "body_choice.h"

// Compresses count whole 64-byte blocks at blocks (any alignment) into the
// legacy chaining words and SHA-256's, as the two compressions each would.
using HashPairCompressFunction = void (*)(uint32_t legacy[5], uint32_t strong[8],
                                          const uint8_t* blocks, size_t count);

// The compressions chosen for each hash (g_shaCompress and
// g_sha256Compress), block by block in turn.
void HashPairCompressInTurn(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                            size_t count);

// Both hashes on the processor's SHA extensions, their rounds interleaved
// (x86 only); call it only where g_hashPairCompress offers it.
void HashPairCompressShaExt(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                            size_t count);

// The compressions HashPairUpdate chooses from: both in turn, then both on
// the SHA extensions.
extern BodyChoice<HashPairCompressFunction, 2> g_hashPairCompress;
