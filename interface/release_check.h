// The index's release (release_section.h) against the system clock and the
// host's minimum serial, once the index has verified and before any base is
// locked.
#pragma once

#include <cstdint>
#include <string_view>

#include "release_section.h"

struct ToolContext;

// 0 with *release the index's (serial 0 and no expiry when the index names
// none); else -6 (a bad index signature, so that hosts see no new code),
// with its trace line and failure reason recorded in context:
// - malformed section:                       index-release
// - no section while the context's keys hold a
//   strong key:                              index-release
// - expiry at or before the clock:           index-expired
// - serial below the host's minimum, or no section while the host has set a
//   minimum above 0:                         index-stale
int CheckIndexRelease(ToolContext& context, std::string_view indexText, IndexRelease* release);

// A clock as a FILETIME (UTC): now(state). A context carries one.
struct ReleaseClock {
  uint64_t (*now)(const void* state);
  const void* state;
};

// The system's clock, GetSystemTimeAsFileTime.
ReleaseClock SystemReleaseClock();
