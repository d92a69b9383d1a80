// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run with a message that says which property broke; libFuzzer
// then saves the input that broke it.
#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,     \
                   #condition);                                                 \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// Chunk sizes taken from the input: either one fixed size or a sequence
// that varies from chunk to chunk, both between 1 and limit.
struct ChunkSizes {
  bool fixed;
  uint32_t state;
  int limit;

  int Next() {
    if (fixed) return limit;
    state = state * 1103515245u + 12345u;
    return 1 + static_cast<int>((state >> 8) % static_cast<uint32_t>(limit));
  }
};

// Takes three header bytes from the front of the input.
inline ChunkSizes ChunkSizesFrom(const uint8_t* header, int maxChunk) {
  const int raw = header[1] | (header[2] << 8);
  return ChunkSizes{(header[0] & 1) != 0, static_cast<uint32_t>(raw) * 2654435761u,
                    1 + raw % maxChunk};
}
