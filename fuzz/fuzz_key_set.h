// The key set a fuzz target verifies with, chosen by what the target links:
// the built-in keys (builtin_key_set.cpp) or the built-in legacy keys with
// the development strong key beside them (strong_key_set.cpp).
#pragma once

#include "builtin_keys.h"

const SignKeySet& FuzzKeySet();
