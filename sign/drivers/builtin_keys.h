// The keys a library carries: one or more legacy keys (QUARMEL_BUILTIN_KEY,
// a list) and none or more strong keys (QUARMEL_STRONG_KEY, a list). A file
// verifies with the built-in keys when a line of any legacy key verifies,
// and, once a strong key is listed, a triple of any strong key verifies in
// the file's role beside it. No strong key: the legacy library, exactly.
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

// The keys in force: the configured tables, unless a test installed others.
int SignLegacyKeyCount();
const uint8_t* SignLegacyKeyAt(int index);
int SignStrongKeyCount();
const uint8_t* SignStrongKeyAt(int index);

// Writes 228 to *size when given; copies the first legacy key in force (the
// one a build with a single key carries) to buffer when given and capacity
// is at least 228 (else -1016). Returns 0 or -1016.
int SignGetBuiltinKey(uint8_t* buffer, int capacity, int* size);

// Test seams, as the SSE probe and the allocator hooks are: they replace the
// keys in force with count records that the caller keeps alive (legacy:
// 228-byte records, count > 0; strong: 66-byte records, count >= 0, 0 making
// the library a legacy one). A null list restores the configured table. Not
// exported from the DLL; not to be called while a verification runs.
void SignUseLegacyKeys(const uint8_t* const* records, int count);
void SignUseStrongKeys(const uint8_t* const* records, int count);

// 0 when no strong key is in force, or when the lines carry a verifying
// triple of one of them over the content in role (see SignStrongVerify);
// else the first load failure of a key, -1001 when a line names one of them,
// or -1014. lastFirst: lines[0] is the file's last.
int SignCheckBuiltinStrong(SignRole role, const uint8_t* const* lines, int lineCount,
                           bool lastFirst, uint64_t contentLength,
                           const uint8_t digest[kStrongDigestSize]);

// The identifiers of the keys in force as one text: the legacy keys'
// identifiers as lines carry them (22 characters) separated by single
// spaces, then, when a strong key is in force, a tab and the strong keys'
// identifiers separated by single spaces;
// a terminating zero follows. *size (when given) receives the length with
// the zero. Writes text when capacity holds it all, else -1016 and nothing;
// a null text asks for the size only. Returns 0, -1016, or -1003 when the
// text cannot be put together.
int SignListBuiltinIdentifiers(char* text, int capacity, int* size);
