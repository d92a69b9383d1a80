#include "release_fields.h"

#include <cstring>

#include "check_contract.h"
#include "iconv_code_page.h"
#include "index_format.h"
#include "index_text.h"
#include "profile_reader.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kSeconds1601To1970 = 11644473600;

// True when text has the layout's length and, where the layout holds '0',
// a digit, elsewhere the layout's character.
bool HasLayout(const std::string& text, const char* layout) {
  if (text.size() != std::strlen(layout)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (layout[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != layout[i]) return false;
  }
  return true;
}

}  // namespace

uint64_t FileTimeOf(time_t seconds) {
  return (static_cast<uint64_t>(seconds) + kSeconds1601To1970) * kTicksPerSecond;
}

bool ExpiryFromArgument(const std::string& argument, time_t now, uint64_t* expires,
                        std::string* problem) {
  const uint64_t nowTime = FileTimeOf(now);
  uint64_t at = 0;
  // A count of up to five digits and its unit; plain digits are days.
  const bool plainDays = !argument.empty() && argument.size() <= 5 &&
                         HasLayout(argument, std::string(argument.size(), '0').c_str());
  const char unit = plainDays ? 'd' : argument.empty() ? '\0' : argument.back();
  const std::string digits = plainDays ? argument : argument.substr(0, argument.empty() ? 0 : argument.size() - 1);
  if (std::strchr("dhwy", unit) != nullptr && unit != '\0' && !digits.empty() && digits.size() <= 5 &&
      HasLayout(digits, std::string(digits.size(), '0').c_str())) {
    const uint64_t count = std::stoull(digits);
    // A year is 365 days: the expiry falls on the same date one day early after a leap day.
    const uint64_t hours = unit == 'h' ? 1 : unit == 'd' ? 24 : unit == 'w' ? 24 * 7 : 24 * 365;
    at = nowTime + count * hours * 3600 * kTicksPerSecond;
  } else {
    // A date alone is its midnight.
    const std::string instant = argument.size() == 10 ? argument + "T00:00:00Z" : argument;
    if (!HasLayout(instant, "0000-00-00T00:00:00Z")) {
      *problem = "--expires " + argument +
                 ": not a duration (30d, 12h, 2w, 1y, or days: 90) or a UTC date (YYYY-MM-DD or YYYY-MM-DDThh:mm:ssZ)";
      return false;
    }
    if (!ParseReleaseTime(instant, &at)) {
      *problem = "--expires " + argument + ": no such date or time in the years 2000 to 9999";
      return false;
    }
  }
  if (FormatReleaseTime(at).empty()) {
    *problem = "--expires " + argument + ": the year must lie between 2000 and 9999";
    return false;
  }
  if (at <= nowTime) {
    *problem = "--expires " + argument + ": that is not in the future; the index would be expired at once";
    return false;
  }
  *expires = at;
  return true;
}

std::string ReleaseWords(const IndexRelease& release) {
  return CheckReleaseWords(release.serial, release.expires);
}

bool ReadContentRelease(std::string_view content, ReleaseFields* fields, std::string* problem) {
  // The release's values are ASCII, so any code page reads them alike; the
  // check's default one stands for the host's.
  const IconvCodePageHandle codePage = OpenIconvCodePage(kDefaultCodePage);
  IndexText text;
  if (!codePage || DecodeIndexText(content, CodePageOf(*codePage), text) != IndexTextResult::Ok) {
    *problem = "cannot decode the index's text";
    return false;
  }
  fields->read = ReadIndexRelease(IndexTextView(text), fields->release);
  return true;
}

bool IsIndexFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return SameProfileName(name, kIndexFileName);
}
