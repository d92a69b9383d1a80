// The seam between the SHA-0 message handling and its block compression, so
// that a faster compression (for instance one using processor extensions,
// chosen at run time) can replace the portable one without touching
// ShaUpdate.
#pragma once

#include <cstddef>
#include <cstdint>

// Compresses count whole 64-byte blocks, read big-endian from blocks (any
// alignment), into the chaining words h. Leaves no other state.
using ShaCompressFunction = void (*)(uint32_t h[5], const uint8_t* blocks, size_t count);

// The portable compression: rounds unrolled, the schedule in sixteen locals.
void ShaCompressBlocksPortable(uint32_t h[5], const uint8_t* blocks, size_t count);

// The compression ShaUpdate uses for whole blocks taken straight from its
// input. Starts as the portable one; replace it only before hashing starts.
extern ShaCompressFunction g_shaCompressBlocks;

// Leaves w[] as the in-place rolling schedule leaves it after compressing
// the block whose sixteen big-endian words w[] holds on entry.
void ShaRollSchedule(uint32_t w[16]);
