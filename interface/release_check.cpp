#include "release_check.h"

#include <windows.h>

#include "builtin_keys.h"
#include "check_failure.h"
#include "tool_context.h"

namespace {

uint64_t gTestClock = 0;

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
      return RecordCheckOutcome(context, CheckOutcome::IndexRelease);
    case ReleaseVerdict::Missing:
      return RecordCheckOutcome(context, CheckOutcome::IndexReleaseMissing);
    case ReleaseVerdict::Stale:
      return RecordCheckOutcome(context, CheckOutcome::IndexStale);
    case ReleaseVerdict::Expired:
      return RecordCheckOutcome(context, CheckOutcome::IndexExpired);
  }
  *release = read;
  return kQuarmelOk;
}
