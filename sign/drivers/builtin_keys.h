// The keys a library carries: one or more legacy keys (QUARMEL_BUILTIN_KEY,
// a list) and none or more strong keys (QUARMEL_STRONG_KEY, a list). A file
// verifies with the built-in keys when a line of any legacy key verifies,
// and, once a strong key is listed, a triple of any strong key verifies in
// the file's role beside it. No strong key: the legacy library, exactly.
// The drivers read no keys of their own: each call is given its key set.
#pragma once

#include <cstdint>

#include "key_record.h"
#include "strong_key.h"
#include "strong_statement.h"

// The configured tables, generated from the build settings.
extern const int kBuiltinKeyCount;  // 1 or more
extern const uint8_t kBuiltinKeyRecords[][kBuiltinKeySize];
extern const int kBuiltinStrongKeyCount;  // 0 or more
extern const uint8_t kBuiltinStrongKeyRecords[][kStrongKeyRecordSize];

// A key set: legacy records back to back (228 bytes each, 1 or more) and
// strong records back to back (66 bytes each, 0 or more). A driver given one
// tries it as one key (sign.h). The caller keeps the records alive.
struct SignKeySet {
  const uint8_t* legacy;
  int legacyCount;
  const uint8_t* strong;
  int strongCount;
};

// The configured tables as a key set.
extern const SignKeySet kSignBuiltinKeys;

// The records of a set; null for an index out of range.
const uint8_t* SignLegacyKeyAt(const SignKeySet& keys, int index);
const uint8_t* SignStrongKeyAt(const SignKeySet& keys, int index);

// Writes 228 to *size when given; copies the first legacy key of the
// built-in set (the one a build with a single key carries) to buffer when
// given and capacity is at least 228 (else -1016). Returns 0 or -1016.
int SignGetBuiltinKey(uint8_t* buffer, int capacity, int* size);

// 0 when the set holds no strong key, or when the lines carry a verifying
// triple of one of its strong keys over the content in role (see
// SignStrongVerify);
// else the first load failure of a key, -1001 when a line names one of them,
// or -1014. lastFirst: lines[0] is the file's last.
int SignCheckStrongKeys(const SignKeySet& keys, SignRole role, const uint8_t* const* lines,
                        int lineCount, bool lastFirst, uint64_t contentLength,
                        const uint8_t digest[kStrongDigestSize]);

// The identifiers of a set's keys as one text: the legacy keys'
// identifiers as lines carry them (22 characters) separated by single
// spaces, then, when the set holds a strong key, a tab and the strong keys'
// identifiers separated by single spaces;
// a terminating zero follows. *size (when given) receives the length with
// the zero. Writes text when capacity holds it all, else -1016 and nothing;
// a null text asks for the size only. Returns 0, -1016, or -1003 when the
// text cannot be put together.
int SignListKeyIdentifiers(const SignKeySet& keys, char* text, int capacity, int* size);
