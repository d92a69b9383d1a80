#include "path_checks.h"

#include <windows.h>

#include <mbstring.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "ansi_chars.h"
#include "device_names.h"
#include "exact_ansi.h"
#include "file_error.h"
#include "windows_family.h"

using ansi_chars::IsSeparator;
using ansi_chars::NextChar;

namespace {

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

void TrimInPlace(char* text) {
  if (text == nullptr) return;
  // A double-byte character is never a blank, so skipping single blanks at
  // the front and cutting after the last non-blank character is safe.
  const char* start = text;
  while (*start == ' ') ++start;
  const char* end = start;
  for (const char* c = start; *c != '\0'; c = NextChar(c)) {
    if (*c != ' ') end = NextChar(c);
  }
  const size_t kept = static_cast<size_t>(end - start);
  std::memmove(text, start, kept);
  text[kept] = '\0';
}

std::unique_ptr<char[]> DupTrimmed(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), text, length + 1);
  TrimInPlace(copy.get());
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
    std::unique_ptr<char[]> ansi;
    const ExactAnsi converted = ExactAnsiPath(path, ansi);
    if (converted != ExactAnsi::kOk) {
      const int reason = converted == ExactAnsi::kNoMemory ? FileError::NoMemory : FileError::NotFound;
      SetLastFileError(reason);
      return reason;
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
