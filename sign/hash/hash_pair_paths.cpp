// The compressions this library carries for both hashes at once.
#include "hash_pair_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"

void HashPairCompressInTurn(uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks,
                            size_t count) {
  for (; count != 0; --count, blocks += 64) {
    ChosenBody(g_shaCompress)(legacy, blocks, 1);
    ChosenBody(g_sha256Compress)(strong, blocks, 1);
  }
}

BodyChoice<HashPairCompressFunction, 2> g_hashPairCompress = {
    {{"InTurn", BodyNeed::kNothing, HashPairCompressInTurn},
     {"ShaExtensions", BodyNeed::kShaExtensions, QUARMEL_X86_BODY(HashPairCompressShaExt)}},
    {nullptr}};
