// The hashes' choice of compression body (body_choice.h) for SHA-0, SHA-256
// and the pair over one stream, made at once, so that threads hashing
// afterwards only read it. SignChooseBodiesNow calls it.
#pragma once

void ChooseHashBodiesNow();
