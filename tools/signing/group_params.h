// The signing group as the signing side needs it: p, the subgroup order q and
// the generator g, big-endian hex. Generated with sign/group/group_constants.cpp.
#pragma once

extern const char kGroupPHex[];
extern const char kGroupQHex[];
extern const char kGroupGHex[];
