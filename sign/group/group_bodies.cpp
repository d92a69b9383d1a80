#include "group_bodies.h"

#include "mont_arith_internal.h"

void ChooseGroupBodiesNow() {
  ChooseBodyNow(g_montMul);
}
