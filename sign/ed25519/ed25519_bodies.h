// The choices of the field's product and square bodies and of the
// double-scalar multiplication's body (body_choice.h), made at once, so
// that threads verifying afterwards only read it. SignChooseBodiesNow calls
// it.
#pragma once

void ChooseEd25519BodiesNow();
