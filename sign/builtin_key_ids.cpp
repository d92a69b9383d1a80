// Built with the drivers, whose build alone knows whether a strong key is in.
#include "builtin_key_ids.h"

#include <cstring>

#include "key_record.h"

#ifdef QUARMEL_STRONG_KEY_BUILT_IN
#include "strong_builtin.h"
#endif

namespace {

// The family's key record of that number, or null; both families hold one
// key each today.
const uint8_t* BuiltinRecord(SignKeyFamily family, int index) {
  if (index != 0) return nullptr;
  if (family == SignLegacyKeys) return kBuiltinKeyRecord;
#ifdef QUARMEL_STRONG_KEY_BUILT_IN
  if (family == SignStrongKeys) return kBuiltinStrongKeyRecord;
#endif
  return nullptr;
}

}  // namespace

bool SignBuiltinKeyId(SignKeyFamily family, int index, char (&id)[kSignIdentifierSize + 1]) {
  const uint8_t* record = BuiltinRecord(family, index);
  if (record == nullptr) return false;
  // Both records hold their identifier at the same offset; lines carry its
  // first 22 characters (all of a strong key's).
  std::memcpy(id, record + kKeyIdentifierOffset, kSignIdentifierSize);
  id[kSignIdentifierSize] = '\0';
  return true;
}
