// The words of the trace lines the library writes. They are the host
// product's trace contract ("xmlname" is the index, as hosts have always
// read it), so they never change. The DLL writes them wide, the per-file
// ones followed by the file's path; quarmel-sign check prints the same
// words, so that a publisher reads what a host would. Portable: no
// platform header.
#pragma once

// The module name every trace line of the library carries.
#define QUARMEL_TRACE_MODULE "Quarmel"

#define QUARMEL_TRACE_LOCK_FILE_FAILED "lock file failed"
#define QUARMEL_TRACE_INVALID_FILE_SIZE "invalid file size"
#define QUARMEL_TRACE_INVALID_FILE_SIGN "invalid file sign"
#define QUARMEL_TRACE_INVALID_INDEX_SIGN "invalid xmlname sign"
#define QUARMEL_TRACE_LOCK_INDEX_FAILED "lock xmlname failed"
#define QUARMEL_TRACE_INDEX_TOO_LARGE "xmlname too large"
#define QUARMEL_TRACE_INDEX_RELEASE "invalid xmlname release"
#define QUARMEL_TRACE_INDEX_RELEASE_MISSING "xmlname release missing"
#define QUARMEL_TRACE_INDEX_STALE "xmlname stale"
#define QUARMEL_TRACE_INDEX_EXPIRED "xmlname expired"
#define QUARMEL_TRACE_STORE_FAILED "internal error - place to queue"
// The notice a check writes once, before it locks the first base, when the
// index lists more bases than kManyBasesNotice (bases_check.h), followed by
// the number of bases: the handles the check holds when they all pass.
#define QUARMEL_TRACE_MANY_FILES "lock many files"
// The lookup's one trace.
#define QUARMEL_TRACE_FULL_PATH_FAILED "GetFullPathName failed"

// The same words as a wide literal: QUARMEL_WIDE(QUARMEL_TRACE_...).
#define QUARMEL_WIDE_TEXT(text) L##text
#define QUARMEL_WIDE(text) QUARMEL_WIDE_TEXT(text)
