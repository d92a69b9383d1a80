// Every choice of body the verification library makes on first use, made at
// once: the system's SSE answer and the processor's features first, since
// every choice reads them, then each room's own choices.
#include "cpu_features.h"
#include "ed25519_bodies.h"
#include "group_bodies.h"
#include "hash_bodies.h"
#include "sign.h"
#include "system_sse.h"

void SignChooseBodiesNow() {
  SystemAllowsSse();
  ReadCpuFeatures();
  ChooseHashBodiesNow();
  ChooseEd25519BodiesNow();
  ChooseGroupBodiesNow();
}
