#include "base_names.h"

#include <cstring>

#include "profile_reader.h"
#include "sign_format.h"

namespace {

// The platform opens no name longer than this.
constexpr size_t kMaxComponentBytes = 255;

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
