// Every choice the verification library makes on first use, made at once.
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
  ShaChooseCompressNow();
  Sha256ChooseCompressNow();
  HashPairChooseCompressNow();
  FieldChooseBodiesNow();
  MontMulChooseNow();
}
