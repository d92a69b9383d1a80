#include "check_failure.h"

#include "bases_check.h"
#include "file_error.h"
#include "locked_file.h"
#include "tool_context.h"

const wchar_t* CheckFailureWord(CheckFailureReason reason) {
  switch (reason) {
    case CheckFailureReason::None: return L"";
    case CheckFailureReason::BadArgument: return L"bad-argument";
    case CheckFailureReason::NoMemory: return L"no-memory";
    case CheckFailureReason::IndexMissing: return L"index-missing";
    case CheckFailureReason::IndexLock: return L"index-lock";
    case CheckFailureReason::IndexSignature: return L"index-signature";
    case CheckFailureReason::IndexRead: return L"index-read";
    case CheckFailureReason::BaseMissing: return L"base-missing";
    case CheckFailureReason::BaseLock: return L"base-lock";
    case CheckFailureReason::BaseSize: return L"base-size";
    case CheckFailureReason::BaseSignature: return L"base-signature";
    case CheckFailureReason::BaseText: return L"base-text";
    case CheckFailureReason::BaseStore: return L"base-store";
    case CheckFailureReason::Internal: return L"internal";
    case CheckFailureReason::IndexEntry: return L"index-entry";
    case CheckFailureReason::IndexTooLarge: return L"index-too-large";
    case CheckFailureReason::IndexExpired: return L"index-expired";
    case CheckFailureReason::IndexStale: return L"index-stale";
    case CheckFailureReason::IndexRelease: return L"index-release";
    case CheckFailureReason::Cancelled: return L"cancelled";
  }
  return L"internal";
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
