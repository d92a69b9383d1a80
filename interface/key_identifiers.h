// The identifiers of a key set as the host reads them.
#pragma once

#include <string>

#include "builtin_keys.h"

// Quarmel_GetBuiltinKeyIds behind the export, for any set: 0 with ids the
// text of SignListKeyIdentifiers, else -2 with ids empty.
int KeyIdentifiersText(const SignKeySet& keys, std::wstring& ids);
