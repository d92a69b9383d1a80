// The file drivers: verify a file as the in-memory driver verifies its image,
// and read the text of its last signature line.
//
// A file is not read whole: its tail (where the lines are) and then its
// signed content pass through one block from the allocator hooks, so the
// cost of a file is reading and hashing it, not faulting in a fresh image of
// its size, and memory stays bounded whatever the file's size.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file_descriptor.h"
#include "sign.h"
#include "sign_drivers_internal.h"
#include "sign_format.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "exact_ansi.h"
#include "win_handles.h"
#include "windows_family.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The two platform calls a positioned read makes, over a descriptor or, on
// Windows, a handle: move the file pointer to an offset (true on success),
// and read some bytes at it (how many, 0 or less at the end or on failure).
typedef bool (*SeekFunction)(intptr_t file, int offset);
typedef int (*ReadSomeFunction)(intptr_t file, uint8_t* buffer, int count);

#ifdef _WIN32
int OpenReadOnly(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
bool SeekDescriptor(intptr_t fd, int offset) {
  return _lseek(static_cast<int>(fd), offset, SEEK_SET) == offset;
}
int ReadDescriptor(intptr_t fd, uint8_t* buffer, int count) {
  return _read(static_cast<int>(fd), buffer, static_cast<unsigned>(count));
}
// The runtime's 32-bit lengths wrap for files of 2 GiB and more, so the size
// comes from the handle, in full. GetFileSize is on both Windows families.
long long FileLength(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return static_cast<long long>(high) << 32 | low;
}
#else
int OpenReadOnly(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
bool SeekDescriptor(intptr_t fd, int offset) {
  return lseek(static_cast<int>(fd), offset, SEEK_SET) == offset;
}
int ReadDescriptor(intptr_t fd, uint8_t* buffer, int count) {
  ssize_t got;
  do {
    got = read(static_cast<int>(fd), buffer, static_cast<size_t>(count));
  } while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}
long long FileLength(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}
#endif

// An open file and where its file pointer stands (-1: unknown), so that
// reads in sequence need no seek.
struct FileSource {
  intptr_t file;
  long long position;
  SeekFunction seekTo;
  ReadSomeFunction readSome;
};

FileSource DescriptorSource(int fd, long long position) {
  return FileSource{fd, position, SeekDescriptor, ReadDescriptor};
}

// Reads count bytes at offset, tolerating reads that deliver less than
// asked; false on a failed or short read.
bool ReadFileAt(FileSource* source, int offset, uint8_t* buffer, int count) {
  constexpr int kMaxRead = 1 << 30;
  if (source->position != offset && !source->seekTo(source->file, offset)) return false;
  source->position = -1;
  const long long end = static_cast<long long>(offset) + count;
  while (count > 0) {
    const int got = source->readSome(source->file, buffer, count < kMaxRead ? count : kMaxRead);
    if (got <= 0) return false;
    buffer += got;
    count -= got;
  }
  source->position = end;
  return true;
}

// The tail holds the 20 lines the driver may take and the 64 bytes before
// them, so the lines found in it are those of the whole file.
constexpr int kTailBytes = (kSignStoreLines + 1) * kSignLineSize;
static_assert(kSignHandleBlockSize == kSignReadChunk + kTailBytes,
              "the caller's block holds one chunk and the tail");

struct FileReader {
  FileSource* source;
  uint8_t* chunk;
  int chunkSize;
  const std::atomic<int32_t>* stop;  // null: never stop
};

int HashFromFile(void* reader, ContentHash* hash, int contentLength) {
  const FileReader& file = *static_cast<FileReader*>(reader);
  ContentHashInit(hash);
  for (int offset = 0; offset < contentLength;) {
    const int count = std::min(file.chunkSize, contentLength - offset);
    if (file.stop != nullptr && file.stop->load(std::memory_order_acquire) != 0) {
      return SignCancelled;
    }
    if (!ReadFileAt(file.source, offset, file.chunk, count)) return SignCannotRead;
    ContentHashUpdate(hash, file.chunk, count);
    offset += count;
  }
  ContentHashFinal(hash);
  return SignOk;
}

// Verifies a file of length bytes read from source. When it verifies and
// lastLineText is given, the text of its last line is copied there from the
// very bytes that were verified, so no later change of the file can slip a
// different text past the check. callerBlock (kSignHandleBlockSize bytes)
// is read through when given; else a block of the file's need comes from
// the hooks.
int CheckFileContents(FileSource* source, long long length, SignRole role, int useBuiltinKey,
                      const uint8_t* const* keys, int keyCount, int everyKey,
                      char* lastLineText, uint8_t* callerBlock = nullptr,
                      const std::atomic<int32_t>* stop = nullptr) {
  // A file the 32-bit counts cannot describe is refused rather than cut short.
  if (length < 0 || length > INT_MAX) return SignCannotRead;
  if (length == 0) {
    return SignCheckBufferAs(role, "", 0, nullptr, useBuiltinKey, keys, keyCount, everyKey);
  }
  const int size = static_cast<int>(length);
  const int chunkSize = std::min(size, kSignReadChunk);
  const int tailSize = std::min(size, kTailBytes);
  const size_t blockSize =
      static_cast<size_t>(chunkSize) + (size <= kSignReadChunk ? 0 : static_cast<size_t>(tailSize));
  std::unique_ptr<void, SignHookRelease> block(callerBlock == nullptr ? SignAllocate(blockSize)
                                                                      : nullptr);
  uint8_t* chunk = callerBlock != nullptr ? callerBlock : static_cast<uint8_t*>(block.get());
  if (chunk == nullptr) return SignNoMemory;
  int result;
  const uint8_t* tail;
  if (size <= kSignReadChunk) {
    // A file that fits the block is read once and checked as the image it is.
    if (!ReadFileAt(source, 0, chunk, size)) return SignCannotRead;
    tail = chunk + size - tailSize;
    result =
        SignCheckBufferAs(role, chunk, size, nullptr, useBuiltinKey, keys, keyCount, everyKey);
  } else {
    uint8_t* tailArea = chunk + chunkSize;
    if (!ReadFileAt(source, size - tailSize, tailArea, tailSize)) return SignCannotRead;
    tail = tailArea;
    FileReader reader{source, chunk, chunkSize, stop};
    result = SignCheckTail(tail, tailSize, size, HashFromFile, &reader, nullptr, role,
                           useBuiltinKey, keys, keyCount, everyKey);
  }
  if (result == SignOk && lastLineText != nullptr) {
    std::memcpy(lastLineText, tail + tailSize - kSignTailFromEnd, kSignLineTextSize);
  }
  return result;
}

int CheckDescriptor(int fd, SignRole role, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
                    int everyKey, char* lastLineText) {
  FileSource source = DescriptorSource(fd, 0);
  return CheckFileContents(&source, FileLength(fd), role, useBuiltinKey, keys, keyCount,
                           everyKey, lastLineText);
}

int CheckPath(const char* path, SignRole role, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
              int everyKey, char* lastLineText) {
  if (path == nullptr) return SignBadArgument;
  const ScopedDescriptor file(OpenReadOnly(path));
  if (!file.IsValid()) return SignOpenStatus(errno);
  return CheckDescriptor(file.Get(), role, useBuiltinKey, keys, keyCount, everyKey,
                         lastLineText);
}

}  // namespace

int SignOpenStatus(int error) {
  if (error == ENOENT) return SignNotFound;
  if (error == EACCES) return SignCannotRead;
  return SignOpenFailed;
}

int SignCheckFile(const char* path, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
                  int everyKey) {
  return CheckPath(path, SignRoleIndex, useBuiltinKey, keys, keyCount, everyKey, nullptr);
}

int SignReadTail(int fd, char* text) {
  if (fd < 0) return SignTailFailed;
  const ScopedDescriptor file(fd);
  if (text == nullptr) return SignTailFailed;
  const long long length = FileLength(fd);
  if (length < kSignTailFromEnd || length > INT_MAX) return SignTailFailed;
  FileSource source = DescriptorSource(fd, -1);
  return ReadFileAt(&source, static_cast<int>(length - kSignTailFromEnd),
                    reinterpret_cast<uint8_t*>(text), kSignLineTextSize)
             ? SignOk
             : SignTailFailed;
}

// The text comes from the tail that was verified, in the same open, rather
// than from a second open that could meet a different file.
int SignReadFileSignature(const char* path, char* text) {
  if (text == nullptr) return SignTailFailed;
  return CheckPath(path, SignRoleBase, 1, nullptr, 0, 0, text);
}

#ifdef _WIN32

namespace {

bool SeekHandle(intptr_t handle, int offset) {
  return SetFilePointer(reinterpret_cast<HANDLE>(handle), offset, nullptr, FILE_BEGIN) !=
         INVALID_SET_FILE_POINTER;
}

int ReadHandle(intptr_t handle, uint8_t* buffer, int count) {
  DWORD got = 0;
  const HANDLE file = reinterpret_cast<HANDLE>(handle);
  if (!ReadFile(file, buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
  return static_cast<int>(got);
}

// position: where the handle's file pointer stands, -1 when unknown.
int CheckHandle(HANDLE handle, long long position, SignRole role, int useBuiltinKey,
                const uint8_t* const* keys, int keyCount, int everyKey, char* lastLineText,
                uint8_t* callerBlock = nullptr, const std::atomic<int32_t>* stop = nullptr) {
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return SignCannotRead;
  FileSource source{reinterpret_cast<intptr_t>(handle), position, SeekHandle, ReadHandle};
  return CheckFileContents(&source, static_cast<long long>(high) << 32 | low, role,
                           useBuiltinKey, keys, keyCount, everyKey, lastLineText, callerBlock,
                           stop);
}

int CheckWidePath(const wchar_t* path, SignRole role, int useBuiltinKey, const uint8_t* const* keys,
                  int keyCount, int everyKey, char* lastLineText) {
  if (path == nullptr) return SignBadArgument;
  if (!QueryNtFamily()) {
    // The older family has no wide file functions: the path goes through the
    // ANSI code page, exactly or not at all, since a look-alike names
    // another file.
    const int needed = WideToExactAnsi(path, -1, nullptr, 0);
    if (needed <= 0) return SignOpenFailed;
    std::unique_ptr<void, SignHookRelease> block(SignAllocate(static_cast<size_t>(needed)));
    char* narrow = static_cast<char*>(block.get());
    if (narrow == nullptr) return SignNoMemory;
    if (WideToExactAnsi(path, -1, narrow, needed) <= 0) return SignOpenFailed;
    return CheckPath(narrow, role, useBuiltinKey, keys, keyCount, everyKey, lastLineText);
  }
  const ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return SignNotFound;
    if (error == ERROR_ACCESS_DENIED) return SignCannotRead;
    return SignOpenFailed;
  }
  return CheckHandle(file.Get(), 0, role, useBuiltinKey, keys, keyCount, everyKey, lastLineText);
}

}  // namespace

int SignCheckFileW(const wchar_t* path, int useBuiltinKey, const uint8_t* const* keys,
                   int keyCount, int everyKey) {
  return CheckWidePath(path, SignRoleIndex, useBuiltinKey, keys, keyCount, everyKey, nullptr);
}

int SignReadHandleSignature(void* handle, char* text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  // The caller's file pointer may stand anywhere: the first read seeks.
  return CheckHandle(static_cast<HANDLE>(handle), -1, SignRoleBase, 1, nullptr, 0, 0, text);
}

int SignReadHandleSignatureWith(void* handle, char* text, void* block, int blockSize) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SignBadArgument;
  if (block == nullptr || blockSize < kSignHandleBlockSize) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  return CheckHandle(static_cast<HANDLE>(handle), -1, SignRoleBase, 1, nullptr, 0, 0, text,
                     static_cast<uint8_t*>(block));
}

int SignReadHandleSignatureUntil(void* handle, char* text, void* block, int blockSize,
                                 const std::atomic<int32_t>* stop) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SignBadArgument;
  if (block != nullptr && blockSize < kSignHandleBlockSize) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  return CheckHandle(static_cast<HANDLE>(handle), -1, SignRoleBase, 1, nullptr, 0, 0, text,
                     static_cast<uint8_t*>(block), stop);
}

int SignReadFileSignatureW(const wchar_t* path, char* text) {
  if (path == nullptr) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  return CheckWidePath(path, SignRoleBase, 1, nullptr, 0, 0, text);
}

#endif
