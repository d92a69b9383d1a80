// The outcomes of a bases check, one row each, for the library and for
// quarmel-sign check: the code the check returns, the failure word a host
// reads from the failure record (a word is only ever added, never renamed),
// the words of the trace line (none for a row without one), what follows
// them, and which file the failure record names. Portable: no platform
// header.
#pragma once

#include "trace_words.h"

// What follows a trace line's words: nothing, the file's path, or the path
// and " (object exist)" for a file that is there but cannot be locked.
enum class TracePath { None, Path, PathFound };
// The file a failure record names.
enum class RecordPath { None, Index, Base };

// ROW(outcome, code, word, trace words or "" for no trace line, TracePath, RecordPath)
#define QUARMEL_CHECK_OUTCOMES(ROW)                                                              \
  ROW(None, 0, "", "", None, None)                                                          \
  ROW(BadArgument, -1, "bad-argument", "", None, None)                                      \
  ROW(NoMemory, -2, "no-memory", "", None, None)                                            \
  ROW(IndexMissing, -3, "index-missing", QUARMEL_TRACE_LOCK_INDEX_FAILED, None, Index)           \
  ROW(IndexLock, -3, "index-lock", QUARMEL_TRACE_LOCK_INDEX_FAILED, None, Index)                 \
  ROW(IndexSignature, -6, "index-signature", QUARMEL_TRACE_INVALID_INDEX_SIGN, None, Index)      \
  /* Kept for hosts that match it: the index is read once, so no check gives it. */              \
  ROW(IndexRead, -3, "index-read", "", None, Index)                                         \
  ROW(BaseMissing, -3, "base-missing", QUARMEL_TRACE_LOCK_FILE_FAILED, Path, Base)               \
  ROW(BaseLock, -3, "base-lock", QUARMEL_TRACE_LOCK_FILE_FAILED, PathFound, Base)                \
  ROW(BaseSize, -7, "base-size", QUARMEL_TRACE_INVALID_FILE_SIZE, Path, Base)                    \
  ROW(BaseSignature, -6, "base-signature", QUARMEL_TRACE_INVALID_FILE_SIGN, Path, Base)          \
  ROW(BaseText, -6, "base-text", QUARMEL_TRACE_INVALID_FILE_SIGN, Path, Base)                    \
  ROW(BaseStore, -3, "base-store", QUARMEL_TRACE_STORE_FAILED, None, Base)                       \
  ROW(Internal, -3, "internal", "", None, None)                                             \
  ROW(IndexEntry, -6, "index-entry", QUARMEL_TRACE_INVALID_INDEX_SIGN, None, Index)              \
  ROW(IndexTooLarge, -3, "index-too-large", QUARMEL_TRACE_INDEX_TOO_LARGE, None, Index)          \
  ROW(IndexExpired, -6, "index-expired", QUARMEL_TRACE_INDEX_EXPIRED, None, Index)               \
  ROW(IndexStale, -6, "index-stale", QUARMEL_TRACE_INDEX_STALE, None, Index)                     \
  ROW(IndexRelease, -6, "index-release", QUARMEL_TRACE_INDEX_RELEASE, None, Index)               \
  ROW(IndexReleaseMissing, -6, "index-release", QUARMEL_TRACE_INDEX_RELEASE_MISSING, None, Index) \
  /* The host cancelled the check; no trace line, no file. */                                    \
  ROW(Cancelled, -11, "cancelled", "", None, None)                                                \
  /* A base that is there could not be opened: the process holds all the files it may. */       \
  ROW(BaseDescriptors, -3, "base-descriptors", QUARMEL_TRACE_LOCK_FILE_FAILED, PathFound, Base)

#define QUARMEL_OUTCOME_ID(outcome, code, word, trace, tracePath, recordPath) outcome,
enum class CheckOutcome : int { QUARMEL_CHECK_OUTCOMES(QUARMEL_OUTCOME_ID) };
#undef QUARMEL_OUTCOME_ID

struct CheckOutcomeRow {
  CheckOutcome outcome;
  int code;
  const char* word;
  const char* trace;  // "" for no trace line
  TracePath tracePath;
  RecordPath recordPath;
};

#define QUARMEL_OUTCOME_ROW(outcome, code, word, trace, tracePath, recordPath) \
  {CheckOutcome::outcome, code, word, trace, TracePath::tracePath, RecordPath::recordPath},
inline constexpr CheckOutcomeRow kCheckOutcomes[] = {QUARMEL_CHECK_OUTCOMES(QUARMEL_OUTCOME_ROW)};
#undef QUARMEL_OUTCOME_ROW

constexpr const CheckOutcomeRow& CheckOutcomeOf(CheckOutcome outcome) {
  return kCheckOutcomes[static_cast<int>(outcome)];
}
