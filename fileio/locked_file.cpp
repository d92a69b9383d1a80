#include "locked_file.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "exact_ansi.h"
#include "file_error.h"
#include "open_flags.h"
#include "path_checks.h"

namespace {

// A record named by path without its leading and trailing blanks, the name
// in the block after the record; null when the heap refuses. The file keeps
// that path, and that path is what the lookup hands out; so that path is
// the one opened. A blank at the end of a name is dropped by the platform's
// open anyway; one at the front of a relative path would otherwise lock
// another file.
std::unique_ptr<LockedFile> NewLockedFile(std::string_view path) {
  void* block = ::operator new(sizeof(LockedFile) + path.size() + 1, std::nothrow);
  if (block == nullptr) return nullptr;
  std::unique_ptr<LockedFile> file(new (block) LockedFile());
  char* name = reinterpret_cast<char*>(file.get() + 1);
  std::memcpy(name, path.data(), path.size());
  name[path.size()] = '\0';
  TrimInPlace(name);
  file->name = name;
  return file;
}

// The steps of a lock after its record is named: by the path's ANSI form,
// or by the empty path for one the code page cannot carry exactly.
int LockNamedFile(std::unique_ptr<LockedFile> file, LockSize when, std::unique_ptr<LockedFile>& out) {
  // A device is opened whatever folder the path names, so the name alone
  // refuses it, before any platform call.
  if (IsDeviceName(FinalComponent(file->name))) return FileError::BadName;

  const DecodedOpenFlags open = DecodeOpenFlags(kLockOpenFlags);
  file->file = ScopedHandle(CreateFileA(file->name, open.desiredAccess, open.shareMode, nullptr,
                                        open.creationDisposition, open.flagsAndAttributes, nullptr));
  if (!file->file.IsValid()) return FileErrorOf(GetLastError());
  if (when == LockSize::kNow) {
    const int sized = SizeLockedFile(*file);
    if (sized != FileError::Ok) return sized;
  }
  out = std::move(file);
  return FileError::Ok;
}

}  // namespace

int LockBaseFile(const std::wstring& path, std::unique_ptr<LockedFile>& out) {
  out.reset();
  SetLastFileError(FileError::Ok);
  std::unique_ptr<char[]> ansiPath;
  const ExactAnsi converted = ExactAnsiPath(path.c_str(), ansiPath);
  if (converted == ExactAnsi::kNoMemory) return FileError::NoMemory;
  // A path the code page cannot carry exactly opens as the empty path, which
  // opens nothing: a look-alike would lock another file.
  std::unique_ptr<LockedFile> file = NewLockedFile(converted == ExactAnsi::kOk ? ansiPath.get() : "");
  if (!file) return FileError::NoMemory;
  return LockNamedFile(std::move(file), LockSize::kNow, out);
}

int LockExactAnsiBaseFile(std::string_view exactAnsiPath, LockSize when,
                          std::unique_ptr<LockedFile>& out) {
  out.reset();
  SetLastFileError(FileError::Ok);
  std::unique_ptr<LockedFile> file = NewLockedFile(exactAnsiPath);
  if (!file) return FileError::NoMemory;
  return LockNamedFile(std::move(file), when, out);
}

int SizeLockedFile(LockedFile& file) {
  DWORD sizeHigh = 0;
  SetLastError(NO_ERROR);
  const DWORD sizeLow = GetFileSize(file.file.Get(), &sizeHigh);
  if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    return FileErrorOf(GetLastError());
  }
  // No empty file is a signed base; offsets are 32-bit.
  if (sizeLow == 0 && sizeHigh == 0) return FileError::EndOfFile;
  if (sizeHigh != 0) return FileError::BadPosition;
  file.size = sizeLow;
  return FileError::Ok;
}

void UnlockBaseFile(std::unique_ptr<LockedFile>& file) { file.reset(); }

int ClassifyLockFailure(const std::wstring& path) { return FileExists(path.c_str()); }

int ReadLockedFile(void* userData, void* buffer, int size) {
  auto* file = static_cast<LockedFile*>(userData);
  if (file == nullptr || buffer == nullptr || size < 0 || !file->file.IsValid()) return -1;
  // Others reading the same handle (the signature check) move its pointer:
  // each read starts from the lock's own position.
  if (SetFilePointer(file->file.Get(), static_cast<LONG>(file->position), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return -1;
  }
  char* at = static_cast<char*>(buffer);
  int total = 0;
  while (total < size) {
    DWORD got = 0;
    if (ReadFile(file->file.Get(), at + total, static_cast<DWORD>(size - total), &got, nullptr) == 0) {
      return -1;
    }
    if (got == 0) break;
    total += static_cast<int>(got);
  }
  file->position += static_cast<uint32_t>(total);
  return total;
}
