#include "path_checks.h"

#include <windows.h>

#include <mbstring.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "device_names.h"
#include "exact_ansi.h"
#include "file_error.h"
#include "windows_family.h"

namespace {

bool IsLeadByte(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0; }

// The next character; a lead byte directly before the terminator is taken as
// a character of its own so the scan never passes the end.
const char* NextChar(const char* p) {
  if (IsLeadByte(p[0]) && p[1] != '\0') return p + 2;
  return p + 1;
}

char* NextChar(char* p) { return const_cast<char*>(NextChar(static_cast<const char*>(p))); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

// Restores the process error mode on every way out of a directory search.
class ErrorModeScope {
 public:
  ErrorModeScope() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~ErrorModeScope() { SetErrorMode(previous_); }
  ErrorModeScope(const ErrorModeScope&) = delete;
  ErrorModeScope& operator=(const ErrorModeScope&) = delete;

 private:
  UINT previous_;
};

void FillFileInfo(DWORD sizeLow, const FILETIME& lastWrite, FileInfo* info) {
  SYSTEMTIME time{};
  FileTimeToSystemTime(&lastWrite, &time);
  info->size = sizeLow;
  info->second = time.wSecond;
  info->minute = time.wMinute;
  info->hour = time.wHour;
  info->day = time.wDay;
  info->dayOfWeek = time.wDayOfWeek;
  info->month = time.wMonth;
  info->year = time.wYear;
}

}  // namespace

std::unique_ptr<char[]> DupTrimmed(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (!copy) return nullptr;
  // A double-byte character is never a blank, so skipping single blanks at
  // the front and cutting after the last non-blank character is safe.
  const char* start = text;
  while (*start == ' ') ++start;
  const char* end = start;
  for (const char* c = start; *c != '\0'; c = NextChar(c)) {
    if (*c != ' ') end = NextChar(c);
  }
  size_t kept = static_cast<size_t>(end - start);
  std::memcpy(copy.get(), start, kept);
  copy[kept] = '\0';
  return copy;
}

const char* FinalComponent(const char* path) {
  const char* component = path;
  for (const char* c = path; *c != '\0'; c = NextChar(c)) {
    if (IsSeparator(*c)) component = c + 1;
  }
  return component;
}

bool IsDeviceName(const char* name) { return name != nullptr && IsReservedDeviceName(name); }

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

// The directory search takes * and ? as wildcards, which would report some
// other file as found; a name cannot contain them, so such a path is bad. The
// "\\?\" prefix of long paths is the one place a ? belongs.
bool HasWildcard(const wchar_t* path) {
  if (std::wcsncmp(path, L"\\\\?\\", 4) == 0) path += 4;
  return std::wcspbrk(path, L"*?") != nullptr;
}

int QueryFileInfo(const wchar_t* path, FileInfo* info) {
  if (path == nullptr) return FileError::BadName;
  SetLastFileError(FileError::Ok);
  if (info == nullptr) return FileError::Ok;
  if (HasWildcard(path)) {
    SetLastFileError(FileError::BadName);
    return FileError::BadName;
  }
  ErrorModeScope errorMode;
  HANDLE search = INVALID_HANDLE_VALUE;
  DWORD sizeLow = 0;
  FILETIME lastWrite{};
  if (IsNtFamily) {
    WIN32_FIND_DATAW found{};
    search = FindFirstFileW(path, &found);
    sizeLow = found.nFileSizeLow;
    lastWrite = found.ftLastWriteTime;
  } else {
    // A name without an exact ANSI form cannot exist for the ANSI search,
    // and its look-alike or default character ('?', a wildcard) must not
    // match another file.
    const int length = WideToExactAnsi(path, -1, nullptr, 0);
    if (length <= 0) {
      SetLastFileError(FileError::NotFound);
      return FileError::NotFound;
    }
    std::unique_ptr<char[]> ansi(new (std::nothrow) char[length]);
    if (!ansi) {
      SetLastFileError(FileError::NoMemory);
      return FileError::NoMemory;
    }
    if (WideToExactAnsi(path, -1, ansi.get(), length) <= 0) {
      SetLastFileError(FileError::NotFound);
      return FileError::NotFound;
    }
    WIN32_FIND_DATAA found{};
    search = FindFirstFileA(ansi.get(), &found);
    sizeLow = found.nFileSizeLow;
    lastWrite = found.ftLastWriteTime;
  }
  if (search == INVALID_HANDLE_VALUE) return MapSystemError(GetLastError());
  FindClose(search);
  FillFileInfo(sizeLow, lastWrite, info);
  SetLastFileError(FileError::Ok);
  return FileError::Ok;
}

int QueryFileSize(const wchar_t* path, uint32_t* size) {
  if (path == nullptr) return FileError::BadName;
  SetLastFileError(FileError::Ok);
  FileInfo info;
  int result = QueryFileInfo(path, &info);
  if (result != FileError::Ok) return result;
  if (size != nullptr) *size = info.size;
  return GetLastFileError();
}

int FileExists(const wchar_t* path) {
  if (path == nullptr) return FileError::BadName;
  FileInfo info;
  return QueryFileInfo(path, &info);
}
