// The index's release (serial and expiry) as the tool reads, makes and
// writes it. The section's format belongs to the index module; until its
// reader and writer are on this branch, the tool reads the values with the
// module's profile reader and writes the section in that format here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct ReleaseFields {
  bool present = false;  // the content has a Serial in its [Release] section
  std::string serial;    // as the index gives them
  std::string expires;   // empty when none
};

// The release values of the index content text.
ReleaseFields ReadReleaseFields(std::string_view text);

// A serial as the section holds it: 1 to 20 decimal digits, no sign, no
// leading zero, at most 2^64 - 1. False for anything else.
bool ParseSerial(std::string_view text, uint64_t* serial);

// --expires: a duration from now ("30d", "12h", "2w": days, hours, weeks)
// or a UTC date ("2027-06-30", midnight) or instant ("2027-06-30T12:00:00Z"),
// as the section's instant "YYYY-MM-DDThh:mm:ssZ". False with a problem for
// text of another form, a year outside 2000 to 9999, or an instant not after
// now.
bool ExpiryFromArgument(const std::string& argument, time_t now, std::string* instant,
                        std::string* problem);

// The section's instant "YYYY-MM-DDThh:mm:ssZ" as seconds since 1970 UTC;
// false for any other text.
bool ParseReleaseInstant(const std::string& text, time_t* at);

// Appends the section, after the [Bases] lines of text.
void AppendReleaseText(uint64_t serial, const std::string& expires, std::string* text);

// The release of the signed index at path, read from its signed content:
// false with a problem when the file cannot be read as a signed file or is
// larger than an index may be.
bool ReadIndexFileRelease(const std::string& path, ReleaseFields* fields, std::string* problem);

// True when the file name at the end of path is the index's (ASCII case
// ignored, as the platform's open ignores it).
bool IsIndexFileName(const std::string& path);
