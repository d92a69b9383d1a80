// The words that name what decided a failed check (Quarmel_GetCheckFailure,
// QuarmelC_GetFailure), with the result code each comes with. They are part
// of the interface: a word is only ever added, never renamed. The DLL
// writes them wide; quarmel-sign check writes the same words for the same
// failures. Portable: no platform header.
#pragma once

#define QUARMEL_FAILURE_BAD_ARGUMENT "bad-argument"
#define QUARMEL_FAILURE_NO_MEMORY "no-memory"
#define QUARMEL_FAILURE_INDEX_MISSING "index-missing"
#define QUARMEL_FAILURE_INDEX_LOCK "index-lock"
#define QUARMEL_FAILURE_INDEX_SIGNATURE "index-signature"
#define QUARMEL_FAILURE_INDEX_READ "index-read"
#define QUARMEL_FAILURE_BASE_MISSING "base-missing"
#define QUARMEL_FAILURE_BASE_LOCK "base-lock"
#define QUARMEL_FAILURE_BASE_SIZE "base-size"
#define QUARMEL_FAILURE_BASE_SIGNATURE "base-signature"
#define QUARMEL_FAILURE_BASE_TEXT "base-text"
#define QUARMEL_FAILURE_BASE_STORE "base-store"
#define QUARMEL_FAILURE_INTERNAL "internal"
#define QUARMEL_FAILURE_INDEX_ENTRY "index-entry"
#define QUARMEL_FAILURE_INDEX_TOO_LARGE "index-too-large"
#define QUARMEL_FAILURE_INDEX_EXPIRED "index-expired"
#define QUARMEL_FAILURE_INDEX_STALE "index-stale"
#define QUARMEL_FAILURE_INDEX_RELEASE "index-release"
#define QUARMEL_FAILURE_CANCELLED "cancelled"

// Each word with the result code of the checks it ends, in the order above.
struct QuarmelFailureWord {
  const char* word;
  int code;
};
constexpr QuarmelFailureWord kQuarmelFailureWords[] = {
    {QUARMEL_FAILURE_BAD_ARGUMENT, -1},   {QUARMEL_FAILURE_NO_MEMORY, -2},
    {QUARMEL_FAILURE_INDEX_MISSING, -3},  {QUARMEL_FAILURE_INDEX_LOCK, -3},
    {QUARMEL_FAILURE_INDEX_SIGNATURE, -6}, {QUARMEL_FAILURE_INDEX_READ, -3},
    {QUARMEL_FAILURE_BASE_MISSING, -3},   {QUARMEL_FAILURE_BASE_LOCK, -3},
    {QUARMEL_FAILURE_BASE_SIZE, -7},      {QUARMEL_FAILURE_BASE_SIGNATURE, -6},
    {QUARMEL_FAILURE_BASE_TEXT, -6},      {QUARMEL_FAILURE_BASE_STORE, -3},
    {QUARMEL_FAILURE_INTERNAL, -3},       {QUARMEL_FAILURE_INDEX_ENTRY, -6},
    {QUARMEL_FAILURE_INDEX_TOO_LARGE, -3}, {QUARMEL_FAILURE_INDEX_EXPIRED, -6},
    {QUARMEL_FAILURE_INDEX_STALE, -6},    {QUARMEL_FAILURE_INDEX_RELEASE, -6},
    {QUARMEL_FAILURE_CANCELLED, -11},
};
