#include "path_toolkit.h"

#include <cstring>

#include "ansi_chars.h"
#include "file_error.h"

using ansi_chars::IsLeadByte;
using ansi_chars::IsSeparator;
using ansi_chars::NextChar;

namespace {

// The parts a path splits into, as spans of the path: an optional drive
// ("C:"), the directory up to and including the last separator, the name,
// and the extension from the final component's last dot.
struct PathParts {
  const char* drive;
  size_t driveLength;
  const char* directory;
  size_t directoryLength;
  const char* name;
  size_t nameLength;
  const char* extension;
  size_t extensionLength;
};

PathParts SplitPath(const char* path) {
  PathParts parts{};
  const char* p = path;
  parts.drive = p;
  if (p[0] != '\0' && !IsLeadByte(p[0]) && p[1] == ':') {
    parts.driveLength = 2;
    p += 2;
  }
  const char* lastSeparatorEnd = p;
  const char* lastDot = nullptr;
  const char* end = p;
  for (const char* c = p; *c != '\0'; c = NextChar(c)) {
    if (IsSeparator(*c)) {
      lastSeparatorEnd = c + 1;
      lastDot = nullptr;
    } else if (*c == '.') {
      lastDot = c;
    }
    end = NextChar(c);
  }
  parts.directory = p;
  parts.directoryLength = static_cast<size_t>(lastSeparatorEnd - p);
  parts.name = lastSeparatorEnd;
  const char* nameEnd = lastDot != nullptr ? lastDot : end;
  parts.nameLength = static_cast<size_t>(nameEnd - lastSeparatorEnd);
  parts.extension = nameEnd;
  parts.extensionLength = static_cast<size_t>(end - nameEnd);
  return parts;
}

}  // namespace

int GetNameAndExt(const char* path, char* out, size_t capacity) {
  if (path == nullptr || out == nullptr) return FileError::BadName;
  PathParts parts = SplitPath(path);
  // A component the splitter's buffers could not hold is refused rather than
  // silently shortened into a different name.
  if (parts.nameLength >= kMaxPathComponent || parts.extensionLength >= kMaxPathComponent) {
    return FileError::NoMemory;
  }
  if (parts.nameLength + parts.extensionLength >= capacity) return FileError::NoMemory;
  std::memcpy(out, parts.name, parts.nameLength);
  std::memcpy(out + parts.nameLength, parts.extension, parts.extensionLength);
  out[parts.nameLength + parts.extensionLength] = '\0';
  return FileError::Ok;
}

const char* FindExtension(const char* text, bool afterDot) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  const char* dot = nullptr;
  for (const char* c = NextChar(text); *c != '\0'; c = NextChar(c)) {
    if (IsSeparator(*c)) {
      dot = nullptr;
    } else if (*c == '.') {
      dot = c;
    }
  }
  if (dot == nullptr) return nullptr;
  return afterDot ? dot + 1 : dot;
}

int GetBaseName(const char* path, char* out, size_t capacity) {
  if (path == nullptr || out == nullptr) return FileError::BadName;
  char scratch[kMaxPathComponent];
  if (GetNameAndExt(path, scratch, sizeof scratch) != FileError::Ok) return FileError::NoMemory;
  char* dot = const_cast<char*>(FindExtension(scratch, false));
  if (dot != nullptr) *dot = '\0';
  size_t length = std::strlen(scratch);
  if (length >= capacity) return FileError::NoMemory;
  std::memcpy(out, scratch, length + 1);
  return FileError::Ok;
}

int GetDriveAndDir(const char* path, char* out, size_t capacity) {
  if (path == nullptr || out == nullptr) return FileError::BadName;
  PathParts parts = SplitPath(path);
  if (parts.directoryLength >= kMaxPathComponent) return FileError::NoMemory;
  size_t directoryLength = parts.directoryLength;
  // The directory span always ends at a real separator character, never at
  // a trail byte, so its last byte can be tested directly.
  if (directoryLength > 1 && parts.directory[directoryLength - 1] == '\\') --directoryLength;
  if (parts.driveLength + directoryLength >= capacity) return FileError::NoMemory;
  std::memcpy(out, parts.drive, parts.driveLength);
  std::memcpy(out + parts.driveLength, parts.directory, directoryLength);
  out[parts.driveLength + directoryLength] = '\0';
  return FileError::Ok;
}

int GetRootPath(const char* path, char* out, size_t capacity) {
  int result = GetDriveAndDir(path, out, capacity);
  if (result != FileError::Ok) return result;
  size_t cut;
  if (out[0] == '\\') {
    // Skip the first two characters, then find the ends of the server and
    // the share name.
    char* c = out;
    for (int i = 0; i < 2 && *c != '\0'; ++i) c = NextChar(c);
    char* serverEnd = nullptr;
    for (; *c != '\0'; c = NextChar(c)) {
      if (*c == '\\') {
        serverEnd = c;
        break;
      }
    }
    if (serverEnd == nullptr) return FileError::Ok;
    for (c = NextChar(serverEnd); *c != '\0'; c = NextChar(c)) {
      if (*c == '\\') {
        c[1] = '\0';
        return FileError::Ok;
      }
    }
    cut = std::strlen(out);
  } else {
    const char* c = out;
    for (int i = 0; i < 2 && *c != '\0'; ++i) c = NextChar(c);
    cut = static_cast<size_t>(c - out);
  }
  if (cut + 1 >= capacity) return FileError::NoMemory;
  out[cut] = '\\';
  out[cut + 1] = '\0';
  return FileError::Ok;
}
