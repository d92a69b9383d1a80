// A file read or written as a byte stream through a view of two allocation
// granularities that slides over it. The layer's one object.
//
// Every operation reports through the layer's process-wide last error
// (file_error.h); the constructors report only there: an object is open when
// GetLastFileError() is 0 right after construction.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "win_handles.h"

// OpenFlags bits (see DecodeOpenFlags).
constexpr uint32_t kOpenGenericAll = 1u << 0;
constexpr uint32_t kOpenGenericExecute = 1u << 1;
constexpr uint32_t kOpenWrite = 1u << 2;  // this bit alone makes a write-mode object
constexpr uint32_t kOpenGenericRead = 1u << 3;
constexpr uint32_t kOpenRandomAccess = 1u << 8;
constexpr uint32_t kOpenTemporary = 1u << 15;

struct DecodedOpenFlags {
  DWORD desiredAccess;
  DWORD shareMode;
  DWORD creationDisposition;
  DWORD flagsAndAttributes;
};

// Turns an OpenFlags word into the four CreateFileA parameters.
DecodedOpenFlags DecodeOpenFlags(uint32_t flags);

class MappedFile {
 public:
  MappedFile(const char* path, uint32_t flags);
  MappedFile(const char* path, DWORD desiredAccess, DWORD shareMode,
             LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
             DWORD flagsAndAttributes, HANDLE templateFile);
  // Closes what is still open, so no path out leaks a handle or a view.
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Unmaps, closes, cuts a write-mode file back to its logical size and
  // releases the name. Safe to call more than once and after a failed open
  // or a failed window move.
  void Close();

  // Copies up to count bytes from the position; a read at or past the end
  // gives 0 bytes and success. outCount (optional) is written on success only.
  int Read(void* destination, uint32_t count, uint32_t* outCount);

  // The logical size; 3 (NoMemory) for a null out pointer.
  int GetSize(uint32_t* outSize) const;

  // The trimmed ANSI path the object was opened with (null after Close).
  const char* name() const { return name_.get(); }

  // Write side.
  int Write(const void* source, uint32_t count, uint32_t* outCount);
  int Seek(int32_t offset, int origin, uint32_t* outPosition);
  int SetSize(uint32_t newSize);
  bool IsAtEnd();
  int SetTimes(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

 private:
  // Kept in the order of the layer's record. The owners release on every
  // path out; file_ is the one whose validity means "open".
  ScopedHandle file_;
  ScopedHandle mapping_;
  uint32_t flags_ = 0;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
  ScopedView view_;
  uint32_t windowStart_ = 0;
  uint32_t windowSize_ = 0;
  std::unique_ptr<char[]> name_;

  bool IsWriteMode() const { return (flags_ & kOpenWrite) != 0; }
  void Open(const char* path, DWORD desiredAccess, DWORD shareMode,
            LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
            DWORD flagsAndAttributes, HANDLE templateFile);
  // Brings the view to the window that holds the position.
  int SlideWindow();
  // Creates the mapping and view for the window at start, as the mode
  // needs; on failure the object has no view.
  int MapWindow(uint32_t start);
  // Copies through the view with the fault guard; false means a fault.
  bool CopyThroughView(void* destination, const void* source, uint32_t count);
};
