// The hashes that the drivers take of the signed content in one pass: SHA-0
// for the legacy lines, and when the call's key set holds a strong key also
// SHA-256 for its triple. Without one this is SHA-0 alone, the legacy library's hash.
#pragma once

#include <cstdint>
#include <cstring>

#include "hash_pair.h"
#include "sha0.h"
#include "sha256.h"
#include "sign.h"
#include "strong_statement.h"

struct ContentHash {
  ShaContext sha0;  // finished by ContentHashFinal
  bool strong;      // SHA-256 taken too
  Sha256Context sha256;
  uint8_t sha256Digest[kStrongDigestSize];  // written by ContentHashFinal when strong
};

inline void ContentHashInit(ContentHash* hash, bool strong) {
  std::memset(hash, 0, sizeof *hash);
  ShaInit(&hash->sha0);
  hash->strong = strong;
  if (hash->strong) Sha256Init(&hash->sha256);
}

// A length of 0 or below feeds nothing.
inline void ContentHashUpdate(ContentHash* hash, const void* bytes, int length) {
  if (!hash->strong) {
    SignHashPieces(&hash->sha0, bytes, length);
  } else if (length > 0) {
    // Block by block in turn, so that the processor overlaps the two hashes.
    HashPairUpdate(&hash->sha0, &hash->sha256, bytes, static_cast<size_t>(length));
  }
}

inline void ContentHashFinal(ContentHash* hash) {
  ShaFinal(&hash->sha0);
  if (hash->strong) Sha256Final(&hash->sha256, hash->sha256Digest);
}
