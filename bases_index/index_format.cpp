#include "index_format.h"

#include <cstring>

#include "base_names.h"

namespace {

bool IsAtoiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The entry number a key names: "%d" of a non-negative number, nothing else.
bool KeyNumber(std::string_view key, uint32_t* number) {
  if (key.empty() || key.size() > 10 || (key[0] == '0' && key.size() > 1)) return false;
  uint64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > INT32_MAX) return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

struct BasesLines {
  size_t begin;  // offset of the first line after the section's header
  size_t end;    // offset after its last line
};

// The first [Bases] section's lines; false without one.
bool FindBasesSection(std::string_view text, BasesLines* lines) {
  size_t at = 0;
  ProfileLine line;
  bool found = false;
  while (true) {
    const size_t lineStart = at;
    if (!NextProfileLine(text, at, line)) break;
    if (line.kind != ProfileLineKind::Section) continue;
    if (found) {
      lines->end = lineStart;
      return true;
    }
    if (SameProfileName(line.name, kBasesSection)) {
      found = true;
      lines->begin = at;
    }
  }
  if (found) lines->end = text.size();
  return found;
}

}  // namespace

bool ParseListedSize(std::string_view text, int64_t* size) {
  size_t i = 0;
  while (i < text.size() && IsAtoiSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t digitsStart = i;
  int64_t magnitude = 0;
  bool outOfRange = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Stop growing once past any 32-bit value; the digits still count as
    // read, so a long run of digits cannot overflow the accumulator.
    if (magnitude > (int64_t{1} << 32)) {
      outOfRange = true;
      magnitude = int64_t{1} << 32;
    }
  }
  if (i == digitsStart) return false;
  const int64_t value = negative ? -magnitude : magnitude;
  *size = outOfRange || value > INT32_MAX || value < INT32_MIN ? -1 : value;
  return true;
}

EntryFault ParseBasesEntry(std::string_view value, bool cut, BasesEntry& entry) {
  if (cut) return EntryFault::Cut;
  const size_t nameEnd = value.find(',');
  if (nameEnd == std::string_view::npos) return EntryFault::TooFewFields;
  const size_t signTextEnd = value.find(',', nameEnd + 1);
  if (signTextEnd == std::string_view::npos) return EntryFault::TooFewFields;
  const size_t sizeEnd = value.find(',', signTextEnd + 1);
  if (sizeEnd == std::string_view::npos) return EntryFault::TooFewFields;
  if (nameEnd == 0) return EntryFault::EmptyName;
  int64_t size = 0;
  if (!ParseListedSize(value.substr(signTextEnd + 1, sizeEnd - signTextEnd - 1), &size)) {
    return EntryFault::SizeNotNumber;
  }
  entry.name = value.substr(0, nameEnd);
  entry.signText = value.substr(nameEnd + 1, signTextEnd - nameEnd - 1);
  entry.size = static_cast<int32_t>(size);  // ParseListedSize keeps to that range
  return EntryFault::None;
}

EntryListResult ReadBasesEntries(std::string_view text, std::vector<BasesEntry>& entries,
                                 int32_t* badNumber, EntryFault* fault) {
  entries.clear();
  BasesLines section{};
  if (!FindBasesSection(text, &section)) return EntryListResult::Ok;
  const std::string_view lines = text.substr(0, section.end);

  // Entry n can only be reached through n keys before it, each on a line of
  // its own: a section of k key lines reaches no number at or above k.
  uint32_t keyLines = 0;
  ProfileLine line;
  for (size_t at = section.begin; NextProfileLine(lines, at, line);) {
    if (line.kind == ProfileLineKind::Key) ++keyLines;
  }
  // The first line of each number, as its offset in the text.
  constexpr uint32_t kAbsent = UINT32_MAX;
  std::vector<uint32_t> firstLine(keyLines, kAbsent);
  for (size_t at = section.begin;;) {
    const size_t lineStart = at;
    if (!NextProfileLine(lines, at, line)) break;
    uint32_t number = 0;
    if (line.kind == ProfileLineKind::Key && KeyNumber(line.name, &number) && number < keyLines &&
        firstLine[number] == kAbsent) {
      firstLine[number] = static_cast<uint32_t>(lineStart);
    }
  }

  // The list is allocated once, at most as long as the run of present keys:
  // growing it by doubling would cost half as much again at its peak.
  uint32_t present = 0;
  while (present < keyLines && firstLine[present] != kAbsent) ++present;
  entries.reserve(present);
  for (uint32_t number = 0; number < present; ++number) {
    size_t at = firstLine[number];
    NextProfileLine(lines, at, line);
    bool cut = false;
    const std::string_view value = ProfileValueText(line.value, &cut);
    if (value.empty()) break;
    BasesEntry entry{static_cast<int32_t>(number), {}, {}, 0};
    const EntryFault parsed = ParseBasesEntry(value, cut, entry);
    if (parsed != EntryFault::None) {
      *badNumber = static_cast<int32_t>(number);
      *fault = parsed;
      return EntryListResult::BadEntry;
    }
    entries.push_back(entry);
  }
  return EntryListResult::Ok;
}

std::string FormatBasesEntry(int32_t number, std::string_view name, std::string_view signText,
                             uint32_t size) {
  std::string line = std::to_string(number);
  line += '=';
  line += name;
  line += ',';
  line += signText;
  line += ',';
  line += std::to_string(size);
  line += ',';
  return line;
}

bool WriteBasesSection(const std::vector<BasesEntryFields>& entries, std::string& text) {
  std::string out = "[";
  out += kBasesSection;
  out += ']';
  for (size_t i = 0; i < entries.size(); ++i) {
    const BasesEntryFields& fields = entries[i];
    if (i > INT32_MAX || ListedNameProblem(fields.name) != nullptr) return false;
    const std::string line = FormatBasesEntry(static_cast<int32_t>(i), fields.name, fields.signText, fields.size);
    // Whatever the reader would not hand back as written is refused here,
    // rather than found by the library as an entry that fails.
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    size_t at = 0;
    ProfileLine read;
    bool cut = false;
    BasesEntry entry{};
    if (!NextProfileLine(line, at, read) || read.kind != ProfileLineKind::Key ||
        read.name != std::to_string(i) ||
        ParseBasesEntry(ProfileValueText(read.value, &cut), cut, entry) != EntryFault::None ||
        entry.name != fields.name || entry.signText != fields.signText ||
        entry.size != static_cast<int64_t>(fields.size)) {
      return false;
    }
    out += "\r\n";
    out += line;
  }
  text = std::move(out);
  return true;
}
