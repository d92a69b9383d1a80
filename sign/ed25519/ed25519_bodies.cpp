#include "ed25519_bodies.h"

#include "edwards25519_internal.h"
#include "field25519_internal.h"

void ChooseEd25519BodiesNow() {
  ChooseBodyNow(g_fieldMul);
  ChooseBodyNow(g_fieldSquare);
  ChooseBodyNow(g_edwardsMulAdd);
  ChooseBodyNow(g_edwardsEquation);
}
