// Which compression of both hashes this processor and system run, and the
// fastest of them.
#include "cpu_features.h"
#include "hash_pair_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"

void HashPairCompressInTurn(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                            size_t count) {
  for (; count != 0; --count, blocks += 64) {
    g_shaCompressBlocks.load(std::memory_order_relaxed)(legacy, blocks, 1);
    g_sha256CompressBlocks.load(std::memory_order_relaxed)(strong, blocks, 1);
  }
}

HashPairCompressFunction HashPairCompressForPath(HashPairPath path) {
  switch (path) {
    case HashPairPath::kInTurn:
      return HashPairCompressInTurn;
    case HashPairPath::kShaExtensions: {
#if defined(__i386__) || defined(__x86_64__)
      if (CpuRunsShaExtensionBodies()) return HashPairCompressShaExt;
#endif
      return nullptr;
    }
  }
  return nullptr;
}

HashPairCompressFunction HashPairFastestCompress() {
  const HashPairCompressFunction extensions = HashPairCompressForPath(HashPairPath::kShaExtensions);
  return extensions != nullptr ? extensions : HashPairCompressInTurn;
}

namespace {

void CompressOnFirstUse(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                        size_t count) {
  const HashPairCompressFunction fastest = HashPairFastestCompress();
  g_hashPairCompressBlocks.store(fastest, std::memory_order_relaxed);
  fastest(legacy, strong, blocks, count);
}

}  // namespace

std::atomic<HashPairCompressFunction> g_hashPairCompressBlocks{CompressOnFirstUse};

void HashPairChooseCompressNow() {
  HashPairCompressFunction standIn = CompressOnFirstUse;
  g_hashPairCompressBlocks.compare_exchange_strong(standIn, HashPairFastestCompress(),
                                                   std::memory_order_relaxed);
}
