// One [Bases] value as the profile reader hands it over (at most 4094
// characters and a zero), parsed and compared with a plain reading of the
// rules: three comma-ended fields, A to Z lowered in the name, the size read
// like atoi and -1 beyond 32 bits.
#include <cstring>
#include <string>

#include "bases_entry.h"
#include "fuzz_common.h"

namespace {

std::wstring Widened(const std::string& text) {
  std::wstring out;
  for (unsigned char c : text) out += static_cast<wchar_t>(c);
  return out;
}

int64_t ReferenceSize(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && std::strchr(" \t\n\v\f\r", field[i]) != nullptr && field[i] != '\0') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  size_t first = i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  // Leading zeros do not make a number large.
  while (first < i && field[first] == '0') ++first;
  if (i - first > 10) return -1;
  int64_t value = 0;
  for (size_t d = first; d < i; ++d) value = value * 10 + (field[d] - '0');
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return -1;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const size_t kept = size < 4094 ? size : 4094;
  std::string value(reinterpret_cast<const char*>(input), kept);
  value.resize(strnlen(value.c_str(), value.size()));

  BasesEntry entry{L"unchanged", L"unchanged", 12345};
  const bool parsed = ParseBasesEntry(value.c_str(), entry);

  size_t commas[3];
  int found = 0;
  for (size_t i = 0; i < value.size() && found < 3; ++i) {
    if (value[i] == ',') commas[found++] = i;
  }
  FUZZ_CHECK(parsed == (found == 3));
  if (!parsed) return 0;

  std::string name = value.substr(0, commas[0]);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  FUZZ_CHECK(entry.name == Widened(name));
  FUZZ_CHECK(entry.signText == Widened(value.substr(commas[0] + 1, commas[1] - commas[0] - 1)));
  const std::string sizeField = value.substr(commas[1] + 1, commas[2] - commas[1] - 1);
  FUZZ_CHECK(entry.size == ReferenceSize(sizeField));
  FUZZ_CHECK(ParseListedSize(sizeField.data(), sizeField.size()) == entry.size);
  return 0;
}
