#include "release_fields.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "index_format.h"
#include "profile_reader.h"
#include "signed_file.h"
#include "small_file.h"

namespace {

constexpr char kSection[] = "Release";

bool IsDigits(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int Number(const std::string& text, size_t from, size_t count) {
  return std::stoi(text.substr(from, count));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

ReleaseFields ReadReleaseFields(std::string_view text) {
  ReleaseFields fields;
  const ProfileValue serial = ReadProfileValue(text, kSection, "Serial");
  fields.present = serial.present;
  fields.serial = serial.text;
  fields.expires = ReadProfileValue(text, kSection, "Expires").text;
  return fields;
}

bool ParseSerial(std::string_view text, uint64_t* serial) {
  if (text.empty() || text.size() > 20 || (text[0] == '0' && text.size() > 1)) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *serial = value;
  return true;
}

namespace {

// "YYYY-MM-DD" (dateOnly) or "YYYY-MM-DDThh:mm:ssZ" as seconds since 1970 UTC.
bool ParseUtc(const std::string& text, time_t* at, std::string* problem) {
  const bool dateOnly = text.size() == 10;
  const bool full = text.size() == 20 && text[10] == 'T' && text[13] == ':' && text[16] == ':' &&
                    text[19] == 'Z' && IsDigits(text, 11, 2) && IsDigits(text, 14, 2) &&
                    IsDigits(text, 17, 2);
  if (!(dateOnly || full) || text[4] != '-' || text[7] != '-' || !IsDigits(text, 0, 4) ||
      !IsDigits(text, 5, 2) || !IsDigits(text, 8, 2)) {
    *problem = "not a duration (30d, 12h, 2w) or a UTC date (YYYY-MM-DD or YYYY-MM-DDThh:mm:ssZ)";
    return false;
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = Number(text, 0, 4), month = Number(text, 5, 2), day = Number(text, 8, 2);
  const int hour = full ? Number(text, 11, 2) : 0, minute = full ? Number(text, 14, 2) : 0,
            second = full ? Number(text, 17, 2) : 0;
  if (month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0) || hour > 23 ||
      minute > 59 || second > 59) {
    *problem = "no such date or time";
    return false;
  }
  if (year < 2000) {
    *problem = "the year must lie between 2000 and 9999";
    return false;
  }
  struct tm parts = {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  *at = timegm(&parts);
  return true;
}

}  // namespace

bool ParseReleaseInstant(const std::string& text, time_t* at) {
  std::string problem;
  return text.size() == 20 && ParseUtc(text, at, &problem);
}

bool ExpiryFromArgument(const std::string& argument, time_t now, std::string* instant,
                        std::string* problem) {
  time_t at = 0;
  const char unit = argument.empty() ? '\0' : argument.back();
  if ((unit == 'd' || unit == 'h' || unit == 'w') && argument.size() > 1 &&
      argument.size() <= 6 && IsDigits(argument, 0, argument.size() - 1)) {
    const long long count = std::stoll(argument.substr(0, argument.size() - 1));
    const long long hours = unit == 'h' ? 1 : unit == 'd' ? 24 : 24 * 7;
    at = now + static_cast<time_t>(count * hours * 3600);
  } else if (!ParseUtc(argument, &at, problem)) {
    *problem = "--expires " + argument + ": " + *problem;
    return false;
  }
  struct tm utc = {};
  if (gmtime_r(&at, &utc) == nullptr || utc.tm_year + 1900 < 2000 || utc.tm_year + 1900 > 9999) {
    *problem = "--expires " + argument + ": the year must lie between 2000 and 9999";
    return false;
  }
  if (at <= now) {
    *problem = "--expires " + argument + ": that is not in the future; the index would be expired at once";
    return false;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  *instant = text;
  return true;
}

void AppendReleaseText(uint64_t serial, const std::string& expires, std::string* text) {
  *text += "\r\n[";
  *text += kSection;
  *text += "]\r\nSerial=" + std::to_string(serial);
  if (!expires.empty()) *text += "\r\nExpires=" + expires;
}

bool ReadIndexFileRelease(const std::string& path, ReleaseFields* fields, std::string* problem) {
  struct stat st;
  const ScopedDescriptor file(OpenRegularFile(path, &st, problem));
  if (!file.IsValid()) return false;
  if (static_cast<uint64_t>(st.st_size) > kMaxIndexBytes) {
    *problem = "an index of " + std::to_string(st.st_size) + " bytes, more than the " +
               std::to_string(kMaxIndexBytes) + " the library reads";
    return false;
  }
  SignedFileLayout layout;
  if (!ReadSignedFileLayout(file.Get(), &layout, problem)) return false;
  std::string content(static_cast<size_t>(layout.contentLength), '\0');
  if (!content.empty() && pread(file.Get(), &content[0], content.size(), 0) != static_cast<ssize_t>(content.size())) {
    *problem = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  *fields = ReadReleaseFields(content);
  return true;
}

bool IsIndexFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return SameProfileName(name, kIndexFileName);
}
