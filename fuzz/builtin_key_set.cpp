#include "fuzz_key_set.h"

const SignKeySet& FuzzKeySet() { return kSignBuiltinKeys; }
