// The index's release: a serial that only grows and an optional expiry, in a
// section of the index's signed content beside [Bases]. A library that reads
// only [Bases] never sees it, so an index that carries it still passes every
// library that came before it. Byte-level and portable: the library, the
// publisher's tool and the fuzz targets share it.
//
// The section, in the signed content after [Bases], each line ended by CR LF
// except the content's last (as the tool writes it):
//
//   [Release]
//   Serial=N
//   Expires=YYYY-MM-DDThh:mm:ssZ
//
// - It is present when any line of the content opens a section named
//   Release by the profile rules (profile_reader.h, ASCII case ignored).
//   Present, it must be exactly one such line, and that line exactly
//   "[Release]": a second one, or one the rules read as Release in another
//   spelling ("[release]", "[ Release ]", "[Release]x"), is malformed.
// - Its lines, up to the next section or the end, are blank (empty, after
//   the rules drop blanks) or one of the two keys, each written exactly
//   "Name=value" with nothing before, between or after (no blank, no quote,
//   no zero byte). Any other line, a comment included, is malformed.
// - Serial is required: decimal digits, 1 to 20 of them, without a sign and
//   without a leading zero ("0" itself is a serial), at most 2^64 - 1.
// - Expires is optional: a UTC instant in exactly that form, twenty
//   characters, the date a real one of the Gregorian calendar, year 2000 to
//   9999, hours 00 to 23, minutes and seconds 00 to 59, the 'T' and the 'Z'
//   in upper case. The index is expired from that instant on.
// - Each key at most once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr char kReleaseSection[] = "Release";
constexpr char kReleaseSerialKey[] = "Serial";
constexpr char kReleaseExpiresKey[] = "Expires";

// Expiry as a FILETIME: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.
struct IndexRelease {
  uint64_t serial = 0;
  uint64_t expires = 0;  // 0 when the section names no expiry
};

enum class ReleaseRead { Absent, Ok, Malformed };

// The release of the index content text. Ok fills release; Absent and
// Malformed leave it untouched.
ReleaseRead ReadIndexRelease(std::string_view text, IndexRelease& release);

// What a check makes of an index's release, before any base.
enum class ReleaseVerdict { Accepted, Malformed, Missing, Stale, Expired };

// The verdict on what ReadIndexRelease gave (read, release). A malformed
// section fails. An absent one fails as Missing when releaseRequired (strong
// keys in force: the publisher's word that its indexes carry a release), as
// Stale when minimumSerial is above 0 (who has seen a serial has seen a
// release). A present one fails as Expired from its expiry on (now, a
// FILETIME), then as Stale below minimumSerial.
ReleaseVerdict JudgeRelease(ReleaseRead read, const IndexRelease& release, uint64_t now,
                            uint64_t minimumSerial, bool releaseRequired);

// A serial as the section writes it; false for any other text.
bool ParseReleaseSerial(std::string_view text, uint64_t* serial);

// "YYYY-MM-DDThh:mm:ssZ" as a FILETIME; false for any other text.
bool ParseReleaseTime(std::string_view text, uint64_t* fileTime);

// The FILETIME in that form; empty unless it is a whole second that
// ParseReleaseTime reads back (years 2000 to 9999).
std::string FormatReleaseTime(uint64_t fileTime);

// Appends "\r\n[Release]\r\nSerial=N" and, when release.expires is not 0,
// "\r\nExpires=..." to text, which holds the [Bases] section as
// WriteBasesSection writes it: what ReadIndexRelease reads back as release.
// False (text untouched) for an expiry that FormatReleaseTime cannot write.
bool AppendReleaseSection(const IndexRelease& release, std::string& text);
