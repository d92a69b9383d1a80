// The Windows file drivers: files held open as handles, and wide paths, which
// open as they are on the NT family and through their exact ANSI form on the
// older one.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "exact_ansi.h"
#include "file_source.h"
#include "read_ahead_win32.h"
#include "sign.h"
#include "sign_drivers_internal.h"
#include "win_handles.h"
#include "windows_family.h"

namespace {

// The status of a failed platform open, as SignOpenStatus gives it for the
// runtime's error numbers.
int OpenStatusOfSystemError(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND) return SignNotFound;
  if (error == ERROR_ACCESS_DENIED) return SignCannotRead;
  return SignOpenFailed;
}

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

// position: where the handle's file pointer stands, -1 when unknown;
// length: the file's size as the caller took it from this handle, -1 to
// ask the handle.
int CheckHandle(HANDLE handle, long long position, SignRole role, const SignOptions& options,
                char* lastLineText, uint8_t* callerBlock = nullptr,
                const std::atomic<int32_t>* stop = nullptr, long long length = -1) {
  if (length < 0) {
    DWORD high = 0;
    const DWORD low = GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return SignCannotRead;
    length = static_cast<long long>(high) << 32 | low;
  }
  FileSource source{reinterpret_cast<intptr_t>(handle), position, SeekHandle, ReadHandle,
                    HashReadingAhead};
  return SignCheckFileSource(&source, length, role, options, lastLineText, callerBlock, stop);
}

int CheckWidePath(const wchar_t* path, SignRole role, const SignOptions& options,
                  char* lastLineText) {
  if (path == nullptr) return SignBadArgument;
  if (!QueryNtFamily()) {
    // The older family has no wide file functions: the path goes through its
    // exact ANSI form.
    std::unique_ptr<void, SignHookRelease> narrow(nullptr, SignHookRelease{options.allocator});
    const auto allocate = [&options](size_t size) { return SignAllocate(options.allocator, size); };
    switch (ExactAnsiPath(path, allocate, narrow)) {
      case ExactAnsi::kOk:
        return SignCheckPath(static_cast<const char*>(narrow.get()), role, options, lastLineText);
      case ExactAnsi::kNoMemory:
        return SignNoMemory;
      case ExactAnsi::kInexact:
        break;
    }
    return SignOpenFailed;
  }
  const ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return OpenStatusOfSystemError(GetLastError());
  return CheckHandle(file.Get(), 0, role, options, lastLineText);
}

}  // namespace

int SignCheckFileW(const wchar_t* path, const SignOptions& options) {
  return CheckWidePath(path, SignRoleIndex, options, nullptr);
}

int SignReadHandleSignature(void* handle, char* text, const SignOptions& options) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  // The caller's file pointer may stand anywhere: the first read seeks.
  return CheckHandle(static_cast<HANDLE>(handle), -1, SignRoleBase, options, text);
}

int SignReadHandleSignatureWith(void* handle, char* text, void* block, int blockSize,
                                const SignOptions& options) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SignBadArgument;
  if (block == nullptr || blockSize < kSignHandleBlockSize) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  return CheckHandle(static_cast<HANDLE>(handle), -1, SignRoleBase, options, text,
                     static_cast<uint8_t*>(block));
}

namespace {

int CheckHandleUntil(void* handle, long long position, long long length, char* text, void* block,
                     int blockSize, const std::atomic<int32_t>* stop, const SignOptions& options) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SignBadArgument;
  if (block != nullptr && blockSize < kSignHandleBlockSize) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  return CheckHandle(static_cast<HANDLE>(handle), position, SignRoleBase, options, text,
                     static_cast<uint8_t*>(block), stop, length);
}

}  // namespace

int SignReadHandleSignatureUntil(void* handle, char* text, void* block, int blockSize,
                                 const std::atomic<int32_t>* stop, const SignOptions& options) {
  return CheckHandleUntil(handle, -1, -1, text, block, blockSize, stop, options);
}

int SignReadOpenedHandleSignature(void* handle, uint32_t size, char* text, void* block,
                                  int blockSize, const std::atomic<int32_t>* stop,
                                  const SignOptions& options) {
  return CheckHandleUntil(handle, 0, size, text, block, blockSize, stop, options);
}

int SignReadFileSignatureW(const wchar_t* path, char* text, const SignOptions& options) {
  if (path == nullptr) return SignBadArgument;
  if (text == nullptr) return SignTailFailed;
  return CheckWidePath(path, SignRoleBase, options, text);
}
