// The words of the trace lines the bases check writes. They are the host
// product's trace contract ("xmlname" is the index, as hosts have always
// read it), so they never change. The DLL writes them wide, the per-file
// ones followed by the file's path; quarmel-sign check prints the same
// words, so that a publisher reads what a host would. Portable: no
// platform header.
#pragma once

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

// The same words as a wide literal: QUARMEL_WIDE(QUARMEL_TRACE_...).
#define QUARMEL_WIDE_TEXT(text) L##text
#define QUARMEL_WIDE(text) QUARMEL_WIDE_TEXT(text)
