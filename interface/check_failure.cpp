#include "check_failure.h"

#include "bases_check.h"
#include "failure_words.h"
#include "file_error.h"
#include "locked_file.h"
#include "tool_context.h"
#include "trace_words.h"

const wchar_t* CheckFailureWord(CheckFailureReason reason) {
  switch (reason) {
    case CheckFailureReason::None: return L"";
    case CheckFailureReason::BadArgument: return QUARMEL_WIDE(QUARMEL_FAILURE_BAD_ARGUMENT);
    case CheckFailureReason::NoMemory: return QUARMEL_WIDE(QUARMEL_FAILURE_NO_MEMORY);
    case CheckFailureReason::IndexMissing: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_MISSING);
    case CheckFailureReason::IndexLock: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_LOCK);
    case CheckFailureReason::IndexSignature: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_SIGNATURE);
    case CheckFailureReason::IndexRead: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_READ);
    case CheckFailureReason::BaseMissing: return QUARMEL_WIDE(QUARMEL_FAILURE_BASE_MISSING);
    case CheckFailureReason::BaseLock: return QUARMEL_WIDE(QUARMEL_FAILURE_BASE_LOCK);
    case CheckFailureReason::BaseSize: return QUARMEL_WIDE(QUARMEL_FAILURE_BASE_SIZE);
    case CheckFailureReason::BaseSignature: return QUARMEL_WIDE(QUARMEL_FAILURE_BASE_SIGNATURE);
    case CheckFailureReason::BaseText: return QUARMEL_WIDE(QUARMEL_FAILURE_BASE_TEXT);
    case CheckFailureReason::BaseStore: return QUARMEL_WIDE(QUARMEL_FAILURE_BASE_STORE);
    case CheckFailureReason::Internal: return QUARMEL_WIDE(QUARMEL_FAILURE_INTERNAL);
    case CheckFailureReason::IndexEntry: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_ENTRY);
    case CheckFailureReason::IndexTooLarge: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_TOO_LARGE);
    case CheckFailureReason::IndexExpired: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_EXPIRED);
    case CheckFailureReason::IndexStale: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_STALE);
    case CheckFailureReason::IndexRelease: return QUARMEL_WIDE(QUARMEL_FAILURE_INDEX_RELEASE);
    case CheckFailureReason::Cancelled: return QUARMEL_WIDE(QUARMEL_FAILURE_CANCELLED);
  }
  return QUARMEL_WIDE(QUARMEL_FAILURE_INTERNAL);
}

void SetCheckFailure(ToolContext& context, CheckFailureReason reason, const std::wstring& path) {
  context.failure.reason = reason;
  try {
    context.failure.path = path;
  } catch (...) {
    context.failure.path.clear();
  }
}

void SetIndexCheckFailure(ToolContext& context, CheckFailureReason reason) {
  try {
    // The folder keeps its trailing backslash, as the index's path was formed.
    SetCheckFailure(context, reason, *context.basesFolder + IndexFileName());
  } catch (...) {
    SetCheckFailure(context, reason);
  }
}

CheckFailureReason IndexLockReason(const std::wstring& indexPath) {
  return ClassifyLockFailure(indexPath) == FileError::Ok ? CheckFailureReason::IndexLock
                                             : CheckFailureReason::IndexMissing;
}

void SetCancelled(ToolContext& context) {
  context.status = kQuarmelCancelled;
  SetCheckFailure(context, CheckFailureReason::Cancelled);
}

void ResetCheckFailure(ToolContext& context) {
  context.failure.reason = CheckFailureReason::None;
  context.failure.path.clear();
}

std::wstring CheckFailureText(const ToolContext& context) {
  if (context.failure.reason == CheckFailureReason::None) return std::wstring();
  return CheckFailureWord(context.failure.reason) + (L"\t" + context.failure.path);
}

std::wstring CheckFailuresText(const ToolContext& context) {
  if (context.failure.reason == CheckFailureReason::None) return std::wstring();
  std::wstring text = CheckFailureText(context) + L"\n";
  for (const CheckFailure& later : context.laterFailures) {
    text += CheckFailureWord(later.reason) + (L"\t" + later.path) + L"\n";
  }
  return text;
}
