// The file drivers: verify a file as the in-memory driver verifies its image,
// and read the text of its last signature line.
//
// A file is not read whole: its tail (where the lines are) and then its
// signed content pass through one block from the call's allocator, so the
// cost of a file is reading and hashing it, not faulting in a fresh image of
// its size, and memory stays bounded whatever the file's size. The drivers
// over handles and wide paths are Windows' own (sign_file_drivers_win32.cpp).
#include <cerrno>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file_descriptor.h"
#include "file_source.h"
#include "sign.h"
#include "sign_drivers_internal.h"
#include "sign_format.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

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

FileSource DescriptorSource(int fd, long long position) {
  return FileSource{fd, position, SeekDescriptor, ReadDescriptor};
}

}  // namespace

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

namespace {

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
  const SignAllocator* allocator;
};

int HashFromFile(void* reader, ContentHash* hash, int contentLength) {
  const FileReader& file = *static_cast<FileReader*>(reader);
  if (file.source->hashAhead != nullptr && contentLength >= kSignReadAheadBytes) {
    const int ahead = file.source->hashAhead(file.source, hash, contentLength, file.chunk,
                                             file.chunkSize, file.stop, file.allocator);
    if (ahead != kSignNoReadAhead) return ahead;
  }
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

}  // namespace

int SignCheckFileSource(FileSource* source, long long length, SignRole role,
                        const SignOptions& options, char* lastLineText, uint8_t* callerBlock,
                        const std::atomic<int32_t>* stop) {
  // A file the 32-bit counts cannot describe is refused rather than cut short.
  if (length < 0 || length > INT_MAX) return SignCannotRead;
  if (length == 0) {
    return SignCheckBufferAs(role, "", 0, nullptr, options);
  }
  const int size = static_cast<int>(length);
  const int chunkSize = std::min(size, kSignReadChunk);
  const int tailSize = std::min(size, kTailBytes);
  const size_t blockSize =
      static_cast<size_t>(chunkSize) + (size <= kSignReadChunk ? 0 : static_cast<size_t>(tailSize));
  std::unique_ptr<void, SignHookRelease> block(
      callerBlock == nullptr ? SignAllocate(options.allocator, blockSize) : nullptr,
      SignHookRelease{options.allocator});
  uint8_t* chunk = callerBlock != nullptr ? callerBlock : static_cast<uint8_t*>(block.get());
  if (chunk == nullptr) return SignNoMemory;
  int result;
  const uint8_t* tail;
  if (size <= kSignReadChunk) {
    // A file that fits the block is read once and checked as the image it is.
    if (!ReadFileAt(source, 0, chunk, size)) return SignCannotRead;
    tail = chunk + size - tailSize;
    result = SignCheckBufferAs(role, chunk, size, nullptr, options);
  } else {
    uint8_t* tailArea = chunk + chunkSize;
    if (!ReadFileAt(source, size - tailSize, tailArea, tailSize)) return SignCannotRead;
    tail = tailArea;
    FileReader reader{source, chunk, chunkSize, stop, options.allocator};
    result = SignCheckTail(tail, tailSize, size, HashFromFile, &reader, nullptr, role, options);
  }
  if (result == SignOk && lastLineText != nullptr) {
    std::memcpy(lastLineText, tail + tailSize - kSignTailFromEnd, kSignLineTextSize);
  }
  return result;
}

namespace {

int CheckDescriptor(int fd, SignRole role, const SignOptions& options, char* lastLineText) {
  FileSource source = DescriptorSource(fd, 0);
  return SignCheckFileSource(&source, FileLength(fd), role, options, lastLineText, nullptr);
}

}  // namespace

int SignCheckPath(const char* path, SignRole role, const SignOptions& options, char* lastLineText) {
  if (path == nullptr) return SignBadArgument;
  const ScopedDescriptor file(OpenReadOnly(path));
  if (!file.IsValid()) return SignOpenStatus(errno);
  return CheckDescriptor(file.Get(), role, options, lastLineText);
}

int SignOpenStatus(int error) {
  if (error == ENOENT) return SignNotFound;
  if (error == EACCES) return SignCannotRead;
  return SignOpenFailed;
}

int SignCheckFile(const char* path, const SignOptions& options) {
  return SignCheckPath(path, SignRoleIndex, options, nullptr);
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
int SignReadFileSignature(const char* path, char* text, const SignOptions& options) {
  if (text == nullptr) return SignTailFailed;
  return SignCheckPath(path, SignRoleBase, options, text);
}
