/*
 * Decides whether a name may be listed, answering null or a text for the first problem met.
 * ListedNameProblem splits the name at backslashes and hands each component to ComponentProblem,
 * which checks the length, then the bytes, then the ending, and last asks IsReservedDeviceName.
 * The length of the whole name is judged only after its components have passed. The texts are
 * string literals, so a caller need not free them.
 */
#include "base_names.h"

#include <cstring>

#include "profile_reader.h"
#include "sign_format.h"

namespace {

// The platform opens no name longer than this.
constexpr size_t kMaxComponentBytes = 255;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* ComponentProblem(std::string_view component) {
  if (component.empty()) return "an empty path component";
  if (component.size() > kMaxComponentBytes) return "a path component longer than 255 characters";
  for (char ch : component) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return "a control character";
    if (c >= 0x80) return "a byte above 0x7f (names must be ASCII)";
    if (c >= 'A' && c <= 'Z') return "a capital letter (the library lowers names; use lower case)";
    if (c == ',') return "a comma (it separates the fields of an entry)";
    if (c == ';') return "a semicolon (profile readers may take it for a comment)";
    if (c == '/') return "a slash (the index separates folders with backslashes)";
    // strchr would also match its terminating zero, but a zero byte has already returned above as
    // a control character.
    if (std::strchr("<>:\"|?*", c) != nullptr) return "a character Windows file names cannot hold";
  }
  if (component.back() == '.' || component.back() == ' ') {
    return "a name ending in a dot or space (Windows drops them)";
  }
  if (IsReservedDeviceName(component)) return "a reserved Windows device name";
  return nullptr;
}

}  // namespace

bool IsReservedDeviceName(std::string_view component) {
  // Without a dot, find gives npos and substr takes the whole component. "nul .tar.gz" leaves "nul
  // " here, and the loop below drops the blank.
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  char lowered[8];
  // The longest device name has seven characters, so a stem of eight or more matches none, and the
  // copy below stays inside the buffer.
  if (stem.size() >= sizeof lowered) return false;
  for (size_t i = 0; i < stem.size(); ++i) lowered[i] = LowerAscii(stem[i]);
  const std::string_view name(lowered, stem.size());
  for (const char* device : kDevices) {
    if (name == device) return true;
  }
  return name.size() == 4 && (name.substr(0, 3) == "com" || name.substr(0, 3) == "lpt") &&
         name[3] >= '0' && name[3] <= '9';
}

const char* ListedNameProblem(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (name[0] == ' ') return "a name starting with a space (the profile reader trims it)";
  for (size_t start = 0;;) {
    // A leading, doubled or trailing backslash yields an empty component, which ComponentProblem
    // refuses; after a trailing one, start equals the size, which substr still accepts.
    const size_t end = name.find('\\', start);
    const char* problem = ComponentProblem(name.substr(start, end == std::string_view::npos ? end : end - start));
    if (problem != nullptr) return problem;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // the name, the line's text, a size of up to 10 digits and three commas
  if (name.size() + kSignLineTextSize + 10 + 3 > kProfileValueMaxBytes) {
    return "a name too long for the index";
  }
  return nullptr;
}
