// The group's choice of Montgomery product body (body_choice.h), made at
// once, so that threads checking signatures afterwards only read it.
// SignChooseBodiesNow calls it.
#pragma once

void ChooseGroupBodiesNow();
