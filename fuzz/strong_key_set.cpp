// The drivers also require the development strong key's triple.
#include "fuzz_key_set.h"
#include "test_key_set.h"

const SignKeySet& FuzzKeySet() {
  static const TestKeySet keys = StrongKeySet();
  return keys.keys();
}
