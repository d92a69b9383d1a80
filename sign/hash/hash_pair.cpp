// Both hashes over one stream, whole blocks in turn.
#include "hash_pair.h"

#include <cstdint>

#include "hash_pair_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"

namespace {

size_t StrongToBorder(const Sha256Context& c) { return c.bufferUsed == 0 ? 0 : 64 - c.bufferUsed; }

void UpdateBoth(ShaContext* legacy, Sha256Context* strong, const uint8_t* p, size_t n) {
  ShaUpdate(legacy, p, static_cast<int16_t>(n));
  Sha256Update(strong, p, n);
}

}  // namespace

void HashPairUpdate(ShaContext* legacy, Sha256Context* strong, const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length != 0) {
    const size_t legacyGap = ShaBytesToBorder(*legacy), strongGap = StrongToBorder(*strong);
    if (legacyGap != 0 || strongGap != 0 || length < 64) {
      // Mid-block (in step or not), or a partial block: both updates up to
      // the legacy border, or the strong one when the legacy stands at its
      // border, the piece short enough for the legacy update's 16-bit length.
      const size_t gap = legacyGap != 0 ? legacyGap : strongGap != 0 ? strongGap : 64;
      const size_t piece = length < gap ? length : gap;
      UpdateBoth(legacy, strong, p, piece);
      p += piece;
      length -= piece;
      continue;
    }
    const size_t blocks = length / 64;
    ChosenBody(g_hashPairCompress)(legacy->h, strong->h, p, blocks);
    p += 64 * blocks;
    legacy->byteCount += static_cast<uint32_t>(64 * blocks);
    strong->byteCount += 64 * blocks;
    ShaScheduleAfterBlock(legacy->w, p - 64);
    length -= 64 * blocks;
  }
}
