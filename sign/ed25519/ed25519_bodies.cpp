#include "ed25519_bodies.h"

#include "field25519_internal.h"

void ChooseEd25519BodiesNow() {
  ChooseBodyNow(g_fieldMul);
  ChooseBodyNow(g_fieldSquare);
}
