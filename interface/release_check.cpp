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
  switch (ReadIndexRelease(indexText, read)) {
    case ReleaseRead::Malformed:
      return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_RELEASE) L"\n",
                    CheckFailureReason::IndexRelease);
    case ReleaseRead::Absent:
      // Strong keys are the publisher's word that its indexes carry a
      // release; without one an earlier index could stand in for the last.
      if (SignStrongKeyCount() > 0) {
        return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_RELEASE_MISSING) L"\n",
                      CheckFailureReason::IndexRelease);
      }
      // A host that has seen a serial has seen a release: an index without
      // one is older than it.
      if (context.minimumSerial > 0) {
        return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_STALE) L"\n",
                      CheckFailureReason::IndexStale);
      }
      break;
    case ReleaseRead::Ok:
      if (read.expires != 0 && ReleaseClockNow() >= read.expires) {
        return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_EXPIRED) L"\n",
                      CheckFailureReason::IndexExpired);
      }
      if (read.serial < context.minimumSerial) {
        return Refuse(context, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_STALE) L"\n",
                      CheckFailureReason::IndexStale);
      }
      break;
  }
  *release = read;
  return kQuarmelOk;
}
