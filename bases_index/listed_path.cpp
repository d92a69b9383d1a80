#include "listed_path.h"

#include <cstring>

#include "ascii_case.h"
#include "device_names.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A single-byte character no file name holds.
bool NamesNoFile(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*", c) != nullptr;
}

// A component without the dots and blanks the platform drops from its end;
// "." and ".." stay as they are. A two-byte character never ends in either.
std::string_view OpenedForm(std::string_view component, const CodePage& codePage) {
  if (component == "." || component == "..") return component;
  size_t keep = 0;
  for (size_t at = 0; at < component.size();) {
    const size_t size = CharacterSize(codePage, component, at);
    if (size == 2 || (component[at] != '.' && component[at] != ' ')) keep = at + size;
    at += size;
  }
  return component.substr(0, keep);
}

}  // namespace

std::string HostNameOf(std::string_view listed, const CodePage& codePage) {
  std::string name;
  HostNameInto(listed, codePage, name);
  return name;
}

void HostNameInto(std::string_view listed, const CodePage& codePage, std::string& name) {
  name.clear();
  name.reserve(listed.size());
  size_t keep = 0;             // the name up to its last character that is no blank
  bool afterSeparator = true;  // at the front, or just after a separator
  for (size_t at = 0; at < listed.size();) {
    const size_t size = CharacterSize(codePage, listed, at);
    const char c = listed[at];
    if (size == 2) {
      name.append(listed.data() + at, 2);
      afterSeparator = false;
    } else if (IsSeparator(c)) {
      if (!afterSeparator) name += '\\';
      afterSeparator = true;
    } else {
      name += LowerAscii(c);
      afterSeparator = false;
    }
    if (size == 2 || c != ' ') keep = name.size();
    at += size;
  }
  // A separator at the end stays: it makes the name one that names no file.
  name.resize(keep);
}

ListedPathKind ListedPathKindOf(std::string_view hostName, const CodePage& codePage) {
  if (IsReservedDeviceName(FinalComponentOf(hostName, codePage))) return ListedPathKind::Device;
  if (hostName.empty()) return ListedPathKind::NoFile;
  bool endsInSeparator = false;
  for (size_t at = 0; at < hostName.size();) {
    const size_t size = CharacterSize(codePage, hostName, at);
    endsInSeparator = size == 1 && IsSeparator(hostName[at]);
    if (size == 1 && NamesNoFile(hostName[at])) return ListedPathKind::NoFile;
    at += size;
  }
  return endsInSeparator ? ListedPathKind::NoFile : ListedPathKind::File;
}

std::string_view FinalComponentOf(std::string_view path, const CodePage& codePage) {
  size_t start = 0;
  for (size_t at = 0; at < path.size();) {
    const size_t size = CharacterSize(codePage, path, at);
    if (size == 1 && IsSeparator(path[at])) start = at + 1;
    at += size;
  }
  return path.substr(start);
}

std::vector<std::string> OpenedComponents(std::string_view hostName, const CodePage& codePage) {
  std::vector<std::string> parts;
  const auto take = [&](std::string_view component) {
    const std::string_view opened = OpenedForm(component, codePage);
    if (opened.empty() || opened == ".") return;
    if (opened == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      return;
    }
    parts.emplace_back(opened);
  };
  size_t start = 0;
  for (size_t at = 0; at < hostName.size();) {
    const size_t size = CharacterSize(codePage, hostName, at);
    if (size == 1 && IsSeparator(hostName[at])) {
      take(hostName.substr(start, at - start));
      start = at + 1;
    }
    at += size;
  }
  take(hostName.substr(start));
  return parts;
}
