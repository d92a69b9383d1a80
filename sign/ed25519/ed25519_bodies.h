// The choices of the field's and the point arithmetic's bodies
// (body_choice.h), made at once, so that threads verifying afterwards only
// read them. SignChooseBodiesNow calls it.
#pragma once

void ChooseEd25519BodiesNow();
