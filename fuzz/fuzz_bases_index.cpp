// An index text read as the library reads it: the entry list, and each key
// 0, 1, ... read on its own through the profile rules. The list must hold
// exactly the keys up to the first missing or empty one, each entry what its
// key's value parses to, and a bad entry must be the value that does not
// parse. What the writer writes from the entries read back the same.
#include <string>
#include <vector>

#include "base_names.h"
#include "fuzz_common.h"
#include "index_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const std::string text(reinterpret_cast<const char*>(input), size);
  std::vector<BasesEntry> entries;
  int32_t badNumber = -1;
  EntryFault fault = EntryFault::None;
  const EntryListResult result = ReadBasesEntries(text, entries, &badNumber, &fault);

  for (size_t n = 0; n < entries.size(); ++n) {
    const ProfileValue value = ReadProfileValue(text, kBasesSection, std::to_string(n));
    FUZZ_CHECK(value.present && !value.text.empty());
    BasesEntry entry{};
    FUZZ_CHECK(ParseBasesEntry(value.text, value.cut, entry) == EntryFault::None);
    FUZZ_CHECK(entries[n].number == static_cast<int32_t>(n));
    FUZZ_CHECK(entries[n].name == entry.name && entries[n].signText == entry.signText &&
               entries[n].size == entry.size);
  }
  const ProfileValue next = ReadProfileValue(text, kBasesSection, std::to_string(entries.size()));
  if (result == EntryListResult::Ok) {
    FUZZ_CHECK(next.text.empty());
  } else {
    FUZZ_CHECK(badNumber == static_cast<int32_t>(entries.size()) && !next.text.empty());
    BasesEntry entry{};
    FUZZ_CHECK(ParseBasesEntry(next.text, next.cut, entry) == fault && fault != EntryFault::None);
  }

  std::vector<BasesEntryFields> fields;
  for (const BasesEntry& entry : entries) {
    if (entry.size < 0 || ListedNameProblem(entry.name) != nullptr) continue;
    fields.push_back({std::string(entry.name), std::string(entry.signText), static_cast<uint32_t>(entry.size)});
  }
  std::string written;
  if (WriteBasesSection(fields, written)) {
    std::vector<BasesEntry> again;
    FUZZ_CHECK(ReadBasesEntries(written, again, &badNumber, &fault) == EntryListResult::Ok);
    FUZZ_CHECK(again.size() == fields.size());
    for (size_t n = 0; n < again.size(); ++n) {
      FUZZ_CHECK(again[n].name == fields[n].name && again[n].signText == fields[n].signText &&
                 again[n].size == static_cast<int64_t>(fields[n].size));
    }
  }
  return 0;
}
