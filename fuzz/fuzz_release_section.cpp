// An index text's release section read as the library reads it, against what
// the writer appends: the section never changes the entry list, a text
// without one reads back exactly the release appended to it, a text with one
// (good or not) is malformed once a second is appended, and a release read
// writes back as the same text.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "index_format.h"
#include "release_section.h"

namespace {

bool SameEntries(const std::string& a, const std::string& b) {
  std::vector<BasesEntry> first, second;
  int32_t badFirst = -1, badSecond = -1;
  EntryFault faultFirst = EntryFault::None, faultSecond = EntryFault::None;
  if (ReadBasesEntries(a, first, &badFirst, &faultFirst) !=
          ReadBasesEntries(b, second, &badSecond, &faultSecond) ||
      badFirst != badSecond || faultFirst != faultSecond || first.size() != second.size()) {
    return false;
  }
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i].name != second[i].name || first[i].signText != second[i].signText ||
        first[i].size != second[i].size) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const std::string text(reinterpret_cast<const char*>(input), size);
  IndexRelease release{};
  const ReleaseRead read = ReadIndexRelease(text, release);
  if (read == ReleaseRead::Ok && release.expires != 0) {
    uint64_t again = 0;
    FUZZ_CHECK(ParseReleaseTime(FormatReleaseTime(release.expires), &again) &&
               again == release.expires);
  }

  // 2027-06-30T00:00:00Z, moved by the input's size in seconds.
  const IndexRelease appended{size * 2654435761u, 134587872000000000 + size * 10000000};
  std::string longer = text;
  FUZZ_CHECK(AppendReleaseSection(appended, longer));
  FUZZ_CHECK(SameEntries(text, longer));
  IndexRelease back{};
  const ReleaseRead readBack = ReadIndexRelease(longer, back);
  if (read == ReleaseRead::Absent) {
    FUZZ_CHECK(readBack == ReleaseRead::Ok && back.serial == appended.serial &&
               back.expires == appended.expires);
  } else {
    FUZZ_CHECK(readBack == ReleaseRead::Malformed);
  }
  return 0;
}
