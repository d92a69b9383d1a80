#include "mapped_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "file_error.h"
#include "guarded_copy.h"
#include "path_checks.h"
#include "path_toolkit.h"

namespace {

// The allocation granularity, asked of the platform by the first open only.
uint32_t cachedGranularity = 0;

uint32_t WindowSize() {
  if (cachedGranularity == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    cachedGranularity = info.dwAllocationGranularity;
  }
  return 2 * cachedGranularity;
}

constexpr DWORD kRootPathCapacity = 260;

}  // namespace

MappedFile::MappedFile(const char* path, uint32_t flags) : flags_(flags) {
  if (path == nullptr || path[0] == '\0') {
    SetLastFileError(FileError::BadName);
    return;
  }
  const DecodedOpenFlags decoded = DecodeOpenFlags(flags);
  Open(path, decoded.desiredAccess, decoded.shareMode, nullptr, decoded.creationDisposition,
       decoded.flagsAndAttributes, nullptr);
}

MappedFile::MappedFile(const char* path, DWORD desiredAccess, DWORD shareMode,
                       LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                       DWORD flagsAndAttributes, HANDLE templateFile)
    : flags_(desiredAccess >> 28) {
  if (path == nullptr || path[0] == '\0') {
    SetLastFileError(FileError::BadName);
    return;
  }
  Open(path, desiredAccess, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
       templateFile);
}

MappedFile::~MappedFile() {
  // Destruction must not change the outcome a caller is about to read.
  const int saved = GetLastFileError();
  Close();
  SetLastFileError(saved);
}

void MappedFile::Open(const char* path, DWORD desiredAccess, DWORD shareMode,
                      LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                      DWORD flagsAndAttributes, HANDLE templateFile) {
  name_ = DupTrimmed(path);
  if (!name_) {
    SetLastFileError(FileError::NoMemory);
    return;
  }
  // Device names are refused before the platform open, which would otherwise
  // open the device whatever the folder and extension.
  const size_t capacity = std::strlen(name_.get()) + 1;
  std::unique_ptr<char[]> baseName(new (std::nothrow) char[capacity]);
  if (!baseName) {
    SetLastFileError(FileError::NoMemory);
    return;
  }
  const int baseResult = GetBaseName(name_.get(), baseName.get(), capacity);
  if (baseResult != FileError::Ok) {
    SetLastFileError(baseResult);
    return;
  }
  if (IsDeviceName(baseName.get())) {
    SetLastFileError(FileError::BadName);
    return;
  }

  SetLastFileError(FileError::Ok);
  windowSize_ = WindowSize();
  position_ = 0;
  windowStart_ = 0;

  if (!IsWriteMode()) {
    ScopedHandle file(CreateFileA(path, desiredAccess, shareMode, securityAttributes,
                                  creationDisposition, flagsAndAttributes, templateFile));
    if (!file.IsValid()) {
      MapSystemError(GetLastError());
      return;
    }
    // An empty file cannot be mapped: the platform refuses with
    // ERROR_FILE_INVALID.
    ScopedHandle mapping(CreateFileMappingA(file.Get(), securityAttributes, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.IsValid()) {
      MapSystemError(GetLastError());
      return;
    }
    if (!TakeFileSize(file.Get())) return;
    ScopedView view =
        MappedView(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, std::min(windowSize_, size_)));
    if (!view.IsValid()) {
      MapSystemError(GetLastError());
      return;
    }
    file_ = std::move(file);
    mapping_ = std::move(mapping);
    view_ = std::move(view);
    return;
  }

  char root[kRootPathCapacity];
  if (GetRootPath(path, root, sizeof root) == FileError::Ok && GetDriveTypeA(root) == DRIVE_REMOTE) {
    flagsAndAttributes |= FILE_FLAG_WRITE_THROUGH;
  }
  // The mapping is read-write, and a read-write mapping needs a handle that
  // may read as well as write.
  ScopedHandle file(CreateFileA(path, desiredAccess | GENERIC_READ, shareMode, securityAttributes,
                                creationDisposition, flagsAndAttributes, templateFile));
  if (!file.IsValid()) {
    MapSystemError(GetLastError());
    return;
  }
  // A file of 4 GiB or more would be cut to the low half of its size by Close.
  if (!TakeFileSize(file.Get())) return;
  // A mapping larger than the file grows the file on disk; Close cuts it back
  // to the logical size.
  ScopedHandle mapping(
      CreateFileMappingA(file.Get(), securityAttributes, PAGE_READWRITE, 0, windowSize_, nullptr));
  ScopedView view;
  if (mapping.IsValid()) view = MappedView(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, windowSize_));
  if (!view.IsValid()) {
    const DWORD error = GetLastError();
    // A failed mapping may still have grown the file, and a mapping whose
    // view failed has.
    mapping.Release();
    SetFileLength(file.Get(), size_);
    MapSystemError(error);
    return;
  }
  file_ = std::move(file);
  mapping_ = std::move(mapping);
  view_ = std::move(view);
}

bool MappedFile::TakeFileSize(HANDLE file) {
  // A low word of all ones is also a valid size: only the error state tells
  // a failed query apart.
  SetLastError(NO_ERROR);
  DWORD sizeHigh = 0;
  const DWORD sizeLow = GetFileSize(file, &sizeHigh);
  if (sizeLow == INVALID_FILE_SIZE) {
    const DWORD error = GetLastError();
    if (error != NO_ERROR) {
      MapSystemError(error);
      return false;
    }
  }
  if (sizeHigh != 0) {
    MapSystemError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  size_ = sizeLow;
  return true;
}

bool MappedFile::SetFileLength(HANDLE file, uint32_t length) {
  // With a high word given, a low word of all ones is also a valid result:
  // only the error state tells a failure apart.
  SetLastError(NO_ERROR);
  LONG high = 0;
  if (SetFilePointer(file, static_cast<LONG>(length), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return false;
  }
  return SetEndOfFile(file) != 0;
}

int MappedFile::CreateMapping() {
  // Without a file the platform would make a mapping of anonymous memory,
  // and writes into it would look like success.
  if (!file_.IsValid()) return MapSystemError(ERROR_INVALID_HANDLE);
  uint64_t mappingSize = size_;
  DWORD protection = PAGE_READONLY;
  if (IsWriteMode()) {
    // A window is mapped whole from a window-aligned start, so the mapping
    // ends with the window that holds the last byte a write may start at.
    const uint64_t lastStart = WriteReachEnd() - 1;
    mappingSize = lastStart - lastStart % windowSize_ + windowSize_;
    protection = PAGE_READWRITE;
  }
  mapping_ = ScopedHandle(CreateFileMappingA(file_.Get(), nullptr, protection, static_cast<DWORD>(mappingSize >> 32),
                                             static_cast<DWORD>(mappingSize), nullptr));
  if (!mapping_.IsValid()) return MapSystemError(GetLastError());
  return FileError::Ok;
}

int MappedFile::MapWindow(uint32_t start) {
  DWORD access;
  uint32_t length;
  // A read-mode window that would start exactly at the end of the file has
  // nothing to map; the last full window serves instead.
  if (!IsWriteMode() && start == size_ && start >= windowSize_) start -= windowSize_;
  if (IsWriteMode()) {
    access = FILE_MAP_WRITE;
    length = windowSize_;
  } else {
    access = FILE_MAP_READ;
    length = std::min(windowSize_, size_ - start);
  }
  view_ = MappedView(MapViewOfFile(mapping_.Get(), access, 0, start, length));
  if (!view_.IsValid()) return MapSystemError(GetLastError());
  windowStart_ = start;
  return FileError::Ok;
}

int MappedFile::SlideWindow() {
  SetLastFileError(FileError::Ok);
  const uint32_t start = position_ - position_ % windowSize_;
  if (view_.IsValid() && start == windowStart_) return FileError::Ok;
  if (!view_.Release()) return MapSystemError(GetLastError());
  if (IsWriteMode()) {
    // Each move re-creates the mapping with room for the write reach past
    // the logical size, so that writes can extend the file.
    if (!mapping_.Release()) return MapSystemError(GetLastError());
    const int result = CreateMapping();
    if (result != FileError::Ok) return result;
  }
  return MapWindow(start);
}

bool MappedFile::CopyThroughView(void* destination, const void* source, uint32_t count) {
  if (GuardedCopy(destination, source, count)) return true;
  SetLastFileError(FileError::DeviceError);
  return false;
}

int MappedFile::Read(void* destination, uint32_t count, uint32_t* outCount) {
  SetLastFileError(FileError::Ok);
  if (count == 0 || position_ >= size_) {
    if (outCount != nullptr) *outCount = 0;
    return FileError::Ok;
  }
  count = std::min(count, size_ - position_);
  uint64_t windowEnd = static_cast<uint64_t>(windowStart_) + windowSize_;
  // A position exactly at the window's end is left for the copy loop.
  if (!view_.IsValid() || position_ < windowStart_ || position_ > windowEnd) {
    const int result = SlideWindow();
    if (result != FileError::Ok) return result;
  }
  auto* out = static_cast<unsigned char*>(destination);
  uint32_t remaining = count;
  while (remaining > 0) {
    windowEnd = static_cast<uint64_t>(windowStart_) + windowSize_;
    const unsigned char* from = view_.Get() + (position_ - windowStart_);
    if (position_ + static_cast<uint64_t>(remaining) <= windowEnd) {
      if (!CopyThroughView(out, from, remaining)) return FileError::DeviceError;
      position_ += remaining;
      remaining = 0;
    } else {
      const uint32_t piece = static_cast<uint32_t>(windowEnd - position_);
      if (!CopyThroughView(out, from, piece)) return FileError::DeviceError;
      position_ += piece;
      out += piece;
      remaining -= piece;
      const int result = SlideWindow();
      if (result != FileError::Ok) return result;
    }
  }
  if (outCount != nullptr) *outCount = count;
  return GetLastFileError();
}

int MappedFile::GetSize(uint32_t* outSize) const {
  if (outSize == nullptr) {
    SetLastFileError(FileError::NoMemory);
    return FileError::NoMemory;
  }
  SetLastFileError(FileError::Ok);
  *outSize = size_;
  return FileError::Ok;
}

void MappedFile::Close() {
  SetLastFileError(FileError::Ok);
  const bool open = file_.IsValid();
  if (!view_.Release() && open) MapSystemError(GetLastError());
  if (!mapping_.Release() && open) MapSystemError(GetLastError());
  if (open && IsWriteMode()) {
    // Window moves leave the file on disk longer than its logical size, by
    // the room the mapping keeps for the write reach.
    if (!SetFileLength(file_.Get(), size_)) MapSystemError(GetLastError());
    if (stamps_[0].given || stamps_[1].given || stamps_[2].given) {
      if (!SetFileTime(file_.Get(), stamps_[0].given ? &stamps_[0].time : nullptr,
                       stamps_[1].given ? &stamps_[1].time : nullptr,
                       stamps_[2].given ? &stamps_[2].time : nullptr)) {
        MapSystemError(GetLastError());
      }
    }
  }
  file_.Release();
  name_.reset();
}
