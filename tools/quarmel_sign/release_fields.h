// The index's release as the tool takes it from its command line and from
// an index file. The section's format and rules are the index module's
// (release_section.h); this side adds the --expires durations, this
// system's clock and the wording the commands print.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "release_section.h"

// What an index's content says of its release.
struct ReleaseFields {
  ReleaseRead read = ReleaseRead::Absent;
  IndexRelease release;  // when read is Ok
};

// The seconds since 1970 UTC as a FILETIME, the section's clock.
uint64_t FileTimeOf(time_t seconds);

// --expires: a duration from now ("30d", "12h", "2w", "1y": days, hours,
// weeks, years of 365 days; plain digits are days)
// or a UTC date ("2027-06-30", midnight) or instant ("2027-06-30T12:00:00Z"),
// as a FILETIME the section can carry. False with a problem for text of
// another form, an instant the section cannot carry, or one not after now.
bool ExpiryFromArgument(const std::string& argument, time_t now, uint64_t* expires,
                        std::string* problem);

// "N, expires YYYY-MM-DDThh:mm:ssZ" or "N, no expiry".
std::string ReleaseWords(const IndexRelease& release);

// The release that content (an index's signed content) names, its text
// decoded as the library decodes it (byte order marks, UTF-16): false with
// a problem when it cannot be decoded.
bool ReadContentRelease(std::string_view content, ReleaseFields* fields, std::string* problem);

// True when the file name at the end of path is the index's (ASCII case
// ignored, as the platform's open ignores it).
bool IsIndexFileName(const std::string& path);
