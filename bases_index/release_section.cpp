/*
 * Reads, judges and writes the release an index carries. ReadIndexRelease finds lines with
 * NextProfileLine but compares their raw bytes, so the accepted spelling is stricter than the
 * profile rules. JudgeRelease turns its result, the current time and the minimum serial into a
 * verdict. AppendReleaseSection writes the text that ReadIndexRelease takes back. Times are
 * converted by plain arithmetic on days since 1601, and the parsers store their output only on
 * success.
 */
#include "release_section.h"

#include "profile_reader.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 9999;
constexpr size_t kTimeLength = 20;  // "YYYY-MM-DDThh:mm:ssZ"

// 2000 is a leap year, 2100 is not.
bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the date, which the caller has checked.
int64_t DaysSince1601(int64_t year, int month, int day) {
  const int64_t years = year - 1601;
  // 1601 starts a 400-year Gregorian cycle, so the plain divisions count the leap days of the
  // whole years passed. For 2000, years is 399: 145635 + 99 - 3 + 0 = 145731 days.
  int64_t days = years * 365 + years / 4 - years / 100 + years / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

// The digits of text[at, at + count) as a number; false when one is not a digit.
bool Digits(std::string_view text, size_t at, size_t count, int64_t* value) {
  int64_t result = 0;
  // No bounds check here: the caller must know that text holds at + count characters.
  // ParseReleaseTime compares the length first.
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

// The line from lineStart up to (not including) its line end; at is where
// NextProfileLine went on.
std::string_view RawLine(std::string_view text, size_t lineStart, size_t at) {
  size_t end = at;
  // Drops only the one byte that NextProfileLine consumed as line end. Blanks and zero bytes stay,
  // so that the exact comparisons on the raw line can refuse them.
  if (end > lineStart && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  return text.substr(lineStart, end - lineStart);
}

// The value of "key=value" when raw is exactly that form for key.
bool KeyValue(std::string_view raw, std::string_view key, std::string_view* value) {
  // The size test comes first and keeps raw[key.size()] in range. "Serial=" passes with an empty
  // value, which the value parsers then refuse.
  if (raw.size() <= key.size() || raw.substr(0, key.size()) != key || raw[key.size()] != '=') {
    return false;
  }
  *value = raw.substr(key.size() + 1);
  return true;
}

}  // namespace

bool ParseReleaseSerial(std::string_view text, uint64_t* serial) {
  if (text.empty() || text.size() > 20 || (text[0] == '0' && text.size() > 1)) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so value cannot wrap. At 1844674407370955161 a next digit of 5
    // gives exactly 2^64 - 1 and passes, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *serial = value;
  return true;
}

bool ParseReleaseTime(std::string_view text, uint64_t* fileTime) {
  // The length must be compared first: the fixed positions here and in the Digits calls rely on
  // it.
  if (text.size() != kTimeLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
      !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) ||
      !Digits(text, 17, 2, &second)) {
    return false;
  }
  // The month range stands before DaysInMonth, which uses the month as an array index.
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, static_cast<int>(month)) || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  // 2000-01-01T00:00:00Z gives 145731 * 86400 = 12591158400 seconds. Even the end of year 9999
  // leaves the tick count well inside 64 bits.
  const int64_t seconds =
      ((DaysSince1601(year, static_cast<int>(month), static_cast<int>(day)) * 24 + hour) * 60 +
       minute) * 60 + second;
  *fileTime = static_cast<uint64_t>(seconds) * kTicksPerSecond;
  return true;
}

std::string FormatReleaseTime(uint64_t fileTime) {
  // The written form has no fractions, so a time between two seconds is refused rather than
  // rounded.
  if (fileTime % kTicksPerSecond != 0) return std::string();
  int64_t seconds = static_cast<int64_t>(fileTime / kTicksPerSecond);
  int64_t days = seconds / 86400;
  seconds %= 86400;
  int64_t year = 1601;
  // The bound on the year ends the loop for huge tick counts; the check after it then refuses the
  // year.
  while (year <= kLastYear && days >= (IsLeapYear(year) ? 366 : 365)) {
    days -= IsLeapYear(year) ? 366 : 365;
    ++year;
  }
  if (year < kFirstYear || year > kLastYear) return std::string();
  // days is now zero-based within the year. Day 59 of a leap year becomes 28 after January, which
  // is less than 29, so the result is February 29.
  int month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  char text[kTimeLength + 1];
  const int fields[6] = {static_cast<int>(year), month, static_cast<int>(days) + 1,
                         static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                         static_cast<int>(seconds % 60)};
  // Fixed widths into a buffer of exactly their size: no formatting call.
  const char* layout = "0000-00-00T00:00:00Z";
  const size_t starts[6] = {0, 5, 8, 11, 14, 17};
  const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  // The bound is inclusive to copy the terminating zero as well, which fills the last byte of
  // text.
  for (size_t i = 0; i <= kTimeLength; ++i) text[i] = layout[i];
  for (int f = 0; f < 6; ++f) {
    int value = fields[f];
    // Writes digits from the right, so short values keep leading zeros: month 3 becomes "03".
    for (size_t i = widths[f]; i > 0; --i) {
      text[starts[f] + i - 1] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  }
  return std::string(text, kTimeLength);
}

ReleaseVerdict JudgeRelease(ReleaseRead read, const IndexRelease& release, uint64_t now,
                            uint64_t minimumSerial, bool releaseRequired) {
  // release is looked at only for Ok, so a caller may pass an unfilled one with the other results.
  switch (read) {
    case ReleaseRead::Malformed:
      return ReleaseVerdict::Malformed;
    case ReleaseRead::Absent:
      if (releaseRequired) return ReleaseVerdict::Missing;
      return minimumSerial > 0 ? ReleaseVerdict::Stale : ReleaseVerdict::Accepted;
    case ReleaseRead::Ok:
      if (release.expires != 0 && now >= release.expires) return ReleaseVerdict::Expired;
      return release.serial < minimumSerial ? ReleaseVerdict::Stale : ReleaseVerdict::Accepted;
  }
  // Reached only by a value outside the enum, which is refused as well.
  return ReleaseVerdict::Malformed;
}

ReleaseRead ReadIndexRelease(std::string_view text, IndexRelease& release) {
  bool seen = false;     // a line opened a Release section
  bool inside = false;   // the lines now read belong to it
  bool hasSerial = false;
  bool hasExpires = false;
  IndexRelease read;
  ProfileLine line;
  for (size_t at = 0;;) {
    const size_t lineStart = at;
    if (!NextProfileLine(text, at, line)) break;
    const std::string_view raw = RawLine(text, lineStart, at);
    if (line.kind == ProfileLineKind::Section) {
      // Any section header ends the Release section, so keys in later sections are not judged
      // here.
      inside = false;
      if (!SameProfileName(line.name, kReleaseSection)) continue;
      // One spelling, once: a second section or another spelling could make
      // two readers of the same bytes see two releases.
      if (seen || raw != "[Release]") return ReleaseRead::Malformed;
      seen = inside = true;
      continue;
    }
    // CR LF produces a blank line after each line, so blank ones must pass inside the section.
    if (!inside || line.kind == ProfileLineKind::Blank) continue;
    std::string_view value;
    // The comparison is case-sensitive on raw bytes: "serial=5" or " Serial=5" matches neither key
    // and ends as Malformed.
    if (KeyValue(raw, kReleaseSerialKey, &value)) {
      if (hasSerial || !ParseReleaseSerial(value, &read.serial)) return ReleaseRead::Malformed;
      hasSerial = true;
    } else if (KeyValue(raw, kReleaseExpiresKey, &value)) {
      if (hasExpires || !ParseReleaseTime(value, &read.expires)) return ReleaseRead::Malformed;
      hasExpires = true;
    } else {
      return ReleaseRead::Malformed;
    }
  }
  if (!seen) return ReleaseRead::Absent;
  if (!hasSerial) return ReleaseRead::Malformed;
  release = read;
  return ReleaseRead::Ok;
}

bool AppendReleaseSection(const IndexRelease& release, std::string& text) {
  // The leading line end closes the last entry line, since WriteBasesSection leaves none there.
  // This section ends without one too.
  std::string section = "\r\n[";
  section += kReleaseSection;
  section += "]\r\n";
  section += kReleaseSerialKey;
  section += '=';
  section += std::to_string(release.serial);
  if (release.expires != 0) {
    const std::string expires = FormatReleaseTime(release.expires);
    // Returns before text is touched; the section is built aside and appended in one step.
    if (expires.empty()) return false;
    section += "\r\n";
    section += kReleaseExpiresKey;
    section += '=';
    section += expires;
  }
  text += section;
  return true;
}
