// The seam between HashPairUpdate and the compression that takes whole
// blocks into both hashes, so that a body running both on processor
// extensions, chosen at run time, can replace the two compressions in turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Compresses count whole 64-byte blocks at blocks (any alignment) into the
// legacy chaining words and SHA-256's, as the two compressions each would.
using HashPairCompressFunction = void (*)(uint32_t legacy[5], uint32_t strong[8],
                                          const uint8_t* blocks, size_t count);

// The compressions chosen for each hash (g_shaCompressBlocks and
// g_sha256CompressBlocks), block by block in turn.
void HashPairCompressInTurn(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                            size_t count);

// Both hashes on the processor's SHA extensions, their rounds interleaved
// (x86 only); call it only where HashPairCompressForPath offers it.
void HashPairCompressShaExt(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                            size_t count);

enum class HashPairPath { kInTurn, kShaExtensions };

// The compression of path, or nullptr where this processor or system lacks
// what it needs.
HashPairCompressFunction HashPairCompressForPath(HashPairPath path);

// The fastest of them here.
HashPairCompressFunction HashPairFastestCompress();

// The compression HashPairUpdate uses. It starts as a stand-in that stores
// HashPairFastestCompress() here on first use, so the choice is made once,
// without a lock or an allocation. Tests may store any path here while
// nothing else is hashing.
extern std::atomic<HashPairCompressFunction> g_hashPairCompressBlocks;

// Makes the first-use choice now unless it is made (or a test stored a path).
void HashPairChooseCompressNow();
