#include "locked_file.h"

#include <windows.h>

#include <climits>
#include <new>

#include "exact_ansi.h"
#include "file_error.h"
#include "path_checks.h"

int LockBaseFile(const std::wstring& path, std::unique_ptr<LockedFile>& out) {
  out.reset();
  // Each UTF-16 unit has at most two bytes in a double-byte code page.
  const size_t capacity = 2 * path.size() + 2;
  std::unique_ptr<char[]> ansiPath(new (std::nothrow) char[capacity]);
  if (!ansiPath) return -3;
  ansiPath[0] = '\0';
  if (capacity <= static_cast<size_t>(INT_MAX) &&
      WideToExactAnsi(path.c_str(), -1, ansiPath.get(), static_cast<int>(capacity)) == 0) {
    // A path the code page cannot carry exactly, or a conversion that ran out
    // of room, leaves the path empty, which opens nothing: a look-alike would
    // lock another file.
    ansiPath[0] = '\0';
  }
  // The file keeps its path without leading and trailing blanks, and that
  // path is what the lookup hands out; so that path is the one opened. A
  // blank at the end of a name is dropped by the platform's open anyway; one
  // at the front of a relative path would otherwise lock another file.
  const std::unique_ptr<char[]> trimmedPath = DupTrimmed(ansiPath.get());
  if (!trimmedPath) return -3;
  std::unique_ptr<LockedFile> file(new (std::nothrow) LockedFile(trimmedPath.get(), kLockOpenFlags));
  if (!file) return -3;
  if (GetLastFileError() != FileError::Ok) {
    file->Close();
    return -3;
  }
  out = std::move(file);
  return 0;
}

void KeepOnlyLock(LockedFile* file) {
  if (file != nullptr) file->ReleaseView();
}

void UnlockBaseFile(std::unique_ptr<LockedFile>& file) {
  if (!file) return;
  file->Close();
  file.reset();
}

int ClassifyLockFailure(const std::wstring& path) {
  return FileExists(path.c_str()) == FileError::Ok ? 0 : -9;
}

int ReadLockedFile(void* userData, void* buffer, int size) {
  auto* file = static_cast<LockedFile*>(userData);
  if (file == nullptr || buffer == nullptr || size < 0) return -1;
  uint32_t count = static_cast<uint32_t>(-1);
  if (file->Read(buffer, static_cast<uint32_t>(size), &count) != FileError::Ok) return -1;
  return static_cast<int>(count);
}
