#include "hash_bodies.h"

#include "hash_pair_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"

void ChooseHashBodiesNow() {
  ChooseBodyNow(g_shaCompress);
  ChooseBodyNow(g_sha256Compress);
  ChooseBodyNow(g_hashPairCompress);
}
