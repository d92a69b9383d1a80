// Reads a value from profile (INI) text the way the system's profile reader
// (GetPrivateProfileStringA) returns it, from bytes already in memory, so
// that what is read is exactly what was verified. Byte-level and portable.
//
// The rules, as the platform reader applies them:
// - Lines end at a line feed or a carriage return (CR LF ends one line and
//   starts an empty one). Blanks at both ends of a line are dropped.
// - A line that starts with '[' and holds a later ']' opens a section whose
//   name runs to the last ']' of the line, blanks around it dropped; a line starting with ';' is a
//   comment; any other line is a key, its name up to the first '=' and its
//   value after it, blanks around both dropped. A line without '=' is a key
//   without a value, which reads as an empty value.
// - Section and key names compare without regard to ASCII case. Only the
//   first section of a name is searched, and in it the first line of a key.
//   Lines before the first section belong to no section.
// - A zero byte ends a name or a value where it stands.
// - A value that opens and closes with the same quote (' or ") of at least
//   two characters is read without those quotes.
// - A value is cut to kProfileValueLimit - 1 bytes. A quoted value whose
//   closing quote alone falls past the cut loses its last byte as well: the
//   platform reader removes the last byte it kept in place of the quote.
// - Blanks: space, tab, LF, VT, FF, CR and the end-of-file mark 0x1A.
//
// Differences that remain from the platform reader:
// - Text is taken as bytes of the ANSI code page. The platform reader also
//   reads text that starts with a UTF-8 or UTF-16 byte order mark; the
//   caller converts such text to the ANSI code page first (DecodeIndexText,
//   index_text.h).
// - The platform reader passes text through UTF-16 and back: in a code page
//   with double-byte characters its cut counts characters, not bytes, and
//   bytes without a mapping come back as the code page's default
//   character. Here bytes stay bytes, and the cut counts bytes.
// - Letters outside ASCII in section and key names compare exactly here;
//   the platform reader folds their case in its own way.
// - The platform reader keeps comment lines as keys whose names start with
//   ';' (under Wine, ";0" finds the line ";0=x"): a key asked for by a name
//   starting with ';' is never found here.
// - Text that the differential test compares is what the publisher's tool
//   writes, a variant of each rule above and generated texts; on all of it
//   the two agree. Under Wine only: the platform's own reader on Windows
//   itself was not compared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The value buffer the index's values are read into, its terminating zero
// included: a value holds at most kProfileValueLimit - 1 bytes.
constexpr size_t kProfileValueLimit = 4095;
constexpr size_t kProfileValueMaxBytes = kProfileValueLimit - 1;

// One line of profile text, classified.
enum class ProfileLineKind { Blank, Comment, Section, Key };
struct ProfileLine {
  ProfileLineKind kind;
  std::string_view name;   // section or key name, cut at a zero byte
  std::string_view value;  // key value before quote removal and cut; empty without '='
  bool hasValue;           // the key's line holds '='
};

// The next line from position at (advanced past its end) into line; false at
// the end of text.
bool NextProfileLine(std::string_view text, size_t& at, ProfileLine& line);

// True when a and b are equal without regard to ASCII case.
bool SameProfileName(std::string_view a, std::string_view b);

// The value as the platform reader hands it out: quotes removed and cut to
// the limit. cut (optional) is set when bytes of the value were lost to the
// limit.
std::string_view ProfileValueText(std::string_view value, bool* cut);

struct ProfileValue {
  bool present;  // the key exists in the section (with or without '=')
  bool cut;      // the value was longer than the limit
  std::string text;
};

// The value of key in the first section named section. An absent key reads
// as not present with empty text, which is what the platform reader's empty
// default gives. May throw std::bad_alloc.
ProfileValue ReadProfileValue(std::string_view text, std::string_view section, std::string_view key);
