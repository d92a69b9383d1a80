// Every choice of body the verification library makes on first use, made at once.
#include "cpu_features.h"
#include "field25519_internal.h"
#include "hash_pair_internal.h"
#include "mont_arith_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"
#include "sign.h"
#include "system_sse.h"

void SignChooseBodiesNow() {
  // The probe first: every choice below reads its answer.
  SystemAllowsSse();
  ReadCpuFeatures();
  ChooseBodyNow(g_shaCompress);
  ChooseBodyNow(g_sha256Compress);
  ChooseBodyNow(g_hashPairCompress);
  ChooseBodyNow(g_fieldMul);
  ChooseBodyNow(g_fieldSquare);
  ChooseBodyNow(g_montMul);
}
