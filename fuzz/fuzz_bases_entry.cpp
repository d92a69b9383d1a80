// One [Bases] value as the profile rules hand it over (at most 4094 bytes),
// parsed and compared with a plain reading of the rules: three comma-ended
// fields, a name that is not empty, the size read like atoi with at least
// one digit and -1 beyond 32 bits.
#include <cstring>
#include <string>

#include "index_format.h"
#include "fuzz_common.h"

namespace {

// False for a field without digits.
bool ReferenceSize(const std::string& field, int64_t* size) {
  size_t i = 0;
  while (i < field.size() && std::strchr(" \t\n\v\f\r", field[i]) != nullptr && field[i] != '\0') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  size_t first = i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  if (i == first) return false;
  // Leading zeros do not make a number large.
  while (first < i && field[first] == '0') ++first;
  *size = -1;
  if (i - first > 10) return true;
  int64_t value = 0;
  for (size_t d = first; d < i; ++d) value = value * 10 + (field[d] - '0');
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return true;
  *size = value;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const size_t kept = size < 4094 ? size : 4094;
  std::string value(reinterpret_cast<const char*>(input), kept);

  BasesEntry entry{7, "unchanged", "unchanged", 12345};
  const EntryFault fault = ParseBasesEntry(value, false, entry);

  size_t commas[3];
  int found = 0;
  for (size_t i = 0; i < value.size() && found < 3; ++i) {
    if (value[i] == ',') commas[found++] = i;
  }
  if (found < 3) {
    FUZZ_CHECK(fault == EntryFault::TooFewFields);
    return 0;
  }
  if (commas[0] == 0) {
    FUZZ_CHECK(fault == EntryFault::EmptyName);
    return 0;
  }
  const std::string sizeField = value.substr(commas[1] + 1, commas[2] - commas[1] - 1);
  int64_t listedSize = 0;
  if (!ReferenceSize(sizeField, &listedSize)) {
    FUZZ_CHECK(fault == EntryFault::SizeNotNumber);
    return 0;
  }
  FUZZ_CHECK(fault == EntryFault::None);
  FUZZ_CHECK(entry.number == 7);
  FUZZ_CHECK(entry.name == value.substr(0, commas[0]));
  FUZZ_CHECK(entry.signText == value.substr(commas[0] + 1, commas[1] - commas[0] - 1));
  FUZZ_CHECK(entry.size == listedSize);
  FUZZ_CHECK(ParseBasesEntry(value, true, entry) == EntryFault::Cut);
  return 0;
}
