// The seam between the SHA-0 message handling and its block compression, so
// that a faster compression (for instance one using processor extensions,
// chosen at run time) can replace the portable one without touching
// ShaUpdate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "body_choice.h"
#include "sha0.h"

// Compresses count whole 64-byte blocks, read big-endian from blocks (any
// alignment), into the chaining words h. Leaves no other state.
using ShaCompressFunction = void (*)(uint32_t h[5], const uint8_t* blocks, size_t count);

// The portable compression: rounds unrolled, the schedule in sixteen locals.
void ShaCompressBlocksPortable(uint32_t h[5], const uint8_t* blocks, size_t count);

// The compression on the processor's SHA extensions (x86 only); call it only
// where g_shaCompress offers it.
void ShaCompressBlocksShaExt(uint32_t h[5], const uint8_t* blocks, size_t count);

// The compressions ShaUpdate and ShaBlock choose from: portable, then on
// the SHA extensions.
extern BodyChoice<ShaCompressFunction, 2> g_shaCompress;

// Leaves w[] as the in-place rolling schedule leaves it after compressing
// the block whose sixteen big-endian words w[] holds on entry.
void ShaRollSchedule(uint32_t w[16]);

// Leaves w[] as the byte-at-a-time rule leaves it after the 64-byte block at
// block: its big-endian words, then rolled by ShaRollSchedule.
void ShaScheduleAfterBlock(uint32_t w[16], const uint8_t* block);

// Bytes the context still needs to end its current 64-byte block; 0 at a
// block border.
size_t ShaBytesToBorder(const ShaContext& context);
