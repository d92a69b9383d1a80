#include "check_failure.h"

#include <initializer_list>

#include "bases_check.h"
#include "file_error.h"
#include "locked_file.h"
#include "qntrace.h"
#include "tool_context.h"
#include "trace_words.h"

namespace {

#define QUARMEL_OUTCOME_WIDE_WORD(outcome, code, word, trace, tracePath, recordPath) QUARMEL_WIDE(word),
const wchar_t* const kWideWords[] = {QUARMEL_CHECK_OUTCOMES(QUARMEL_OUTCOME_WIDE_WORD)};
#undef QUARMEL_OUTCOME_WIDE_WORD
#define QUARMEL_OUTCOME_WIDE_TRACE(outcome, code, word, trace, tracePath, recordPath) QUARMEL_WIDE(trace),
const wchar_t* const kWideTraces[] = {QUARMEL_CHECK_OUTCOMES(QUARMEL_OUTCOME_WIDE_TRACE)};
#undef QUARMEL_OUTCOME_WIDE_TRACE

// The module name and the trace words are the host's trace contract
// (qntrace.h): hosts and their log readers match these exact lines, so the
// index keeps the name "xmlname" in them although it is an INI text.
constexpr wchar_t kModuleName[] = QUARMEL_WIDE(QUARMEL_TRACE_MODULE);

// The table's codes are the interface's.
static_assert(CheckOutcomeOf(CheckOutcome::BadArgument).code == kQuarmelBadArgument &&
                  CheckOutcomeOf(CheckOutcome::NoMemory).code == kQuarmelNoMemory &&
                  CheckOutcomeOf(CheckOutcome::IndexLock).code == kQuarmelLockFailed &&
                  CheckOutcomeOf(CheckOutcome::IndexSignature).code == kQuarmelBadSignature &&
                  CheckOutcomeOf(CheckOutcome::BaseSize).code == kQuarmelBadSize &&
                  CheckOutcomeOf(CheckOutcome::Cancelled).code == kQuarmelCancelled,
              "outcome codes");

}  // namespace

const wchar_t* CheckFailureWord(CheckFailureReason reason) {
  const size_t row = static_cast<size_t>(reason);
  return row < sizeof kWideWords / sizeof kWideWords[0] ? kWideWords[row] : L"internal";
}

int RecordCheckOutcome(ToolContext& context, CheckOutcome outcome, const std::wstring& path) {
  const CheckOutcomeRow& row = CheckOutcomeOf(outcome);
  const wchar_t* const trace = kWideTraces[static_cast<size_t>(outcome)];
  if (trace[0] != L'\0') {
    // The words, then the path, in a buffer of the line's own: a trace
    // never fails for want of memory.
    wchar_t format[96];
    const wchar_t* const tail = row.tracePath == TracePath::None   ? L"\n"
                                : row.tracePath == TracePath::Path ? L" %s\n"
                                                                   : L" %s (object exist)\n";
    size_t length = 0;
    for (const wchar_t* part : {trace, tail}) {
      while (*part != L'\0' && length + 1 < sizeof format / sizeof format[0]) format[length++] = *part++;
    }
    format[length] = L'\0';
    QNSTD::Trace(0, kModuleName, format, path.c_str());
  }
  switch (row.recordPath) {
    case RecordPath::Index: SetIndexCheckFailure(context, outcome); break;
    case RecordPath::Base: SetCheckFailure(context, outcome, path); break;
    case RecordPath::None: SetCheckFailure(context, outcome); break;
  }
  context.status = row.code;
  return row.code;
}

void TraceManyBases(size_t count) {
  // The count in a buffer of the line's own, like the failures' lines.
  wchar_t digits[24];
  size_t length = sizeof digits / sizeof digits[0];
  digits[--length] = L'\0';
  do {
    digits[--length] = static_cast<wchar_t>(L'0' + count % 10);
    count /= 10;
  } while (count != 0 && length > 0);
  QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_MANY_FILES) L" %s\n", digits + length);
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

void SetCancelled(ToolContext& context) { RecordCheckOutcome(context, CheckOutcome::Cancelled); }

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
