#include "release_check.h"

#include <windows.h>

#include "builtin_keys.h"
#include "check_failure.h"
#include "qntrace.h"
#include "trace_words.h"
#include "tool_context.h"

namespace {

constexpr wchar_t kModuleName[] = QUARMEL_WIDE(QUARMEL_TRACE_MODULE);

uint64_t gTestClock = 0;

int Refuse(ToolContext& context, const wchar_t* trace, CheckFailureReason reason) {
  QNSTD::Trace(0, kModuleName, trace);
  SetIndexCheckFailure(context, reason);
  return kQuarmelBadSignature;
}

}  // namespace

uint64_t ReleaseClockNow() {
  if (gTestClock != 0) return gTestClock;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void UseReleaseClock(uint64_t fileTime) { gTestClock = fileTime; }

int CheckIndexRelease(ToolContext& context, std::string_view indexText, IndexRelease* release) {
  IndexRelease read;
  const ReleaseRead state = ReadIndexRelease(indexText, read);
  switch (JudgeRelease(state, read, ReleaseClockNow(), context.minimumSerial,
                       SignStrongKeyCount() > 0)) {
    case ReleaseVerdict::Accepted:
      break;
    case ReleaseVerdict::Malformed:
      return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_RELEASE) L"\n",
                    CheckFailureReason::IndexRelease);
    case ReleaseVerdict::Missing:
      return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_RELEASE_MISSING) L"\n",
                    CheckFailureReason::IndexRelease);
    case ReleaseVerdict::Stale:
      return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_STALE) L"\n",
                    CheckFailureReason::IndexStale);
    case ReleaseVerdict::Expired:
      return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_EXPIRED) L"\n",
                    CheckFailureReason::IndexExpired);
  }
  *release = read;
  return kQuarmelOk;
}
