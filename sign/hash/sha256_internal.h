// The seam between SHA-256's message handling and its block compression, so
// that a compression on processor extensions, chosen at run time, can
// replace the portable one without touching Sha256Update.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Compresses count whole 64-byte blocks, read big-endian from blocks (any
// alignment), into the chaining words h. Leaves no other state.
using Sha256CompressFunction = void (*)(uint32_t h[8], const uint8_t* blocks, size_t count);

// The portable compression.
void Sha256CompressBlocksPortable(uint32_t h[8], const uint8_t* blocks, size_t count);

// The compression on the processor's SHA extensions (x86 only); call it only
// where Sha256CompressForPath offers it.
void Sha256CompressBlocksShaExt(uint32_t h[8], const uint8_t* blocks, size_t count);

enum class Sha256Path { kPortable, kShaExtensions };

// The compression of path, or nullptr where this processor or system lacks
// what it needs.
Sha256CompressFunction Sha256CompressForPath(Sha256Path path);

// The fastest compression this processor and system run.
Sha256CompressFunction Sha256FastestCompress();

// The compression Sha256Update and Sha256Final use. It starts as a stand-in
// that stores Sha256FastestCompress() here on first use, so the choice is
// made once, without a lock or an allocation, and threads racing on it store
// the same value. Tests may store any path here while nothing else hashes.
extern std::atomic<Sha256CompressFunction> g_sha256CompressBlocks;

// Makes the first-use choice now unless it is made (or a test stored a path).
void Sha256ChooseCompressNow();

// The 64 round constants, 16-byte aligned so that vector bodies load them
// four at a time.
extern const uint32_t kSha256RoundConstants[64];
