// What the file drivers share with the in-memory driver: its decision over
// data of which only the tail is at hand, with the signed content hashed by
// the caller's reader.
#pragma once

#include <cstdint>

#include "content_hash.h"
#include "sign.h"
#include "strong_statement.h"

// Owner for the drivers' blocks, which all come from the call's allocator.
struct SignHookRelease {
  const SignAllocator* allocator;
  void operator()(void* block) const { SignRelease(allocator, block); }
};

// Feeds the first contentLength bytes of the data to the started hashes and
// finishes them; 0, or the driver status to return (a failed read gives
// -1007).
typedef int (*SignContentHasher)(void* source, ContentHash* hash, int contentLength);

// The in-memory driver over data of length bytes whose last tailLength bytes
// are in tail (tailLength == length: the whole data). The lines are found in
// the tail exactly as in the whole data as long as the tail holds the 20
// lines the driver may take and the 64 bytes before them. contentLength, as
// for SignCheckBuffer, is written only when a line was found. role: what the
// key set's strong keys (if any) require its triple to say.
int SignCheckTail(const uint8_t* tail, int tailLength, int length, SignContentHasher hashContent,
                  void* source, int* contentLength, SignRole role, const SignOptions& options);

// SignCheckBuffer for a file of the given role.
int SignCheckBufferAs(SignRole role, const void* data, int length, int* contentLength,
                      const SignOptions& options);
