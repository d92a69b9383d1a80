// The identifiers of the keys built into the library, as signature lines
// carry them, for a host to log which keys its library accepts.
#pragma once

#include "sign_format.h"

enum SignKeyFamily : int {
  SignLegacyKeys = 0,  // the key records of QUARMEL_BUILTIN_KEY
  SignStrongKeys = 1,  // the strong key records of QUARMEL_STRONG_KEY
};

// Copies the 22-character identifier of the family's built-in key number
// index (0 first), zero-terminated, to id and returns true; false, with id
// untouched, when the family has no key of that number (a build without a
// strong key has no strong key at all).
bool SignBuiltinKeyId(SignKeyFamily family, int index, char (&id)[kSignIdentifierSize + 1]);
