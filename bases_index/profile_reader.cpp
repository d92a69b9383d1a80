#include "profile_reader.h"

#include <cstring>

#include "ascii_case.h"

namespace {

bool IsProfileBlank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsProfileBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsProfileBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Names and values end at a zero byte, as the platform's strings do.
std::string_view CutAtZero(std::string_view text) {
  const void* zero = std::memchr(text.data(), '\0', text.size());
  if (zero == nullptr) return text;
  return text.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - text.data()));
}

}  // namespace

bool SameProfileName(std::string_view a, std::string_view b) { return SameIgnoringAsciiCase(a, b); }

bool NextProfileLine(std::string_view text, size_t& at, ProfileLine& line) {
  if (at >= text.size()) return false;
  const char* start = text.data() + at;
  const size_t rest = text.size() - at;
  size_t length = 0;
  while (length < rest && start[length] != '\n' && start[length] != '\r') ++length;
  // Steps over a single line-end byte, or to the end of the text when there is none. The offset
  // grows by at least one either way, so a caller's loop ends.
  at += length < rest ? length + 1 : rest;

  const std::string_view trimmed = TrimBlanks(std::string_view(start, length));
  // Resets the fields, so a ProfileLine reused across calls keeps nothing from the line before.
  line = ProfileLine{ProfileLineKind::Blank, {}, {}, false};
  if (trimmed.empty()) return true;
  if (trimmed[0] == '[') {
    // The last bracket counts: "[a]b]" names the section "a]b". A line with '[' but no ']' falls
    // through and becomes a key.
    const size_t close = trimmed.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = ProfileLineKind::Section;
      line.name = CutAtZero(TrimBlanks(trimmed.substr(1, close - 1)));
      return true;
    }
  }
  if (trimmed[0] == ';') {
    line.kind = ProfileLineKind::Comment;
    return true;
  }
  line.kind = ProfileLineKind::Key;
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) {
    line.name = CutAtZero(trimmed);
    return true;
  }
  line.name = CutAtZero(TrimBlanks(trimmed.substr(0, equals)));
  // Blanks are trimmed before the cut, so those standing just before a zero byte stay in the
  // value.
  line.value = CutAtZero(TrimBlanks(trimmed.substr(equals + 1)));
  line.hasValue = true;
  return true;
}

std::string_view ProfileValueText(std::string_view value, bool* cut) {
  // The minimum of two keeps a lone quote from serving as both opener and closer.
  const bool quoted =
      value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
  // The closing quote counts against the limit like any other byte.
  if (quoted) value.remove_prefix(1);
  const bool lost = value.size() > kProfileValueMaxBytes;
  if (cut != nullptr) *cut = lost;
  // With a limit of 4094 bytes, 4093 bytes between quotes come back whole, 4094 come back as 4093
  // with cut set, and 4095 come back as 4094 with cut set.
  size_t keep = lost ? kProfileValueMaxBytes : value.size();
  // The reader drops the last byte it kept in place of the closing quote
  // whenever the quote fell inside its buffer's reach, one past the cut
  // included.
  if (quoted && value.size() <= kProfileValueMaxBytes + 1) --keep;
  return value.substr(0, keep);
}

ProfileValue ReadProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  ProfileValue result{false, false, std::string()};
  size_t at = 0;
  bool inSection = false;
  bool sectionSeen = false;
  ProfileLine line;
  while (NextProfileLine(text, at, line)) {
    if (line.kind == ProfileLineKind::Section) {
      // Only the first section of the name is searched.
      if (inSection) break;
      if (!sectionSeen && SameProfileName(line.name, section)) {
        inSection = true;
        sectionSeen = true;
      }
      continue;
    }
    if (!inSection || line.kind != ProfileLineKind::Key || !SameProfileName(line.name, key)) continue;
    // The first matching key decides, even if its value is empty; present tells that case from an
    // absent key.
    result.present = true;
    result.text = std::string(ProfileValueText(line.value, &result.cut));
    return result;
  }
  return result;
}
