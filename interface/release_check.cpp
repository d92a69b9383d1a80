#include "release_check.h"

#include <windows.h>

#include "check_failure.h"
#include "tool_context.h"

namespace {

uint64_t SystemFileTime(const void*) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

ReleaseClock SystemReleaseClock() { return ReleaseClock{SystemFileTime, nullptr}; }

int CheckIndexRelease(ToolContext& context, std::string_view indexText, IndexRelease* release) {
  IndexRelease read;
  const ReleaseRead state = ReadIndexRelease(indexText, read);
  switch (JudgeRelease(state, read, context.clock.now(context.clock.state), context.minimumSerial,
                       context.keys.strongCount > 0)) {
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
