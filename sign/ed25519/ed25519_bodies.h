// The field's choice of product and square bodies (body_choice.h), made at
// once, so that threads verifying afterwards only read it.
// SignChooseBodiesNow calls it.
#pragma once

void ChooseEd25519BodiesNow();
