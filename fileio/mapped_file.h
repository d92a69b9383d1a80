// A file read or written as a byte stream through a view of two allocation
// granularities that slides over it. The layer's one object.
//
// The shape is deliberate and kept: one object whose every outcome, the
// constructors' included, is read from a process-wide last error as with the
// platform's own calls, because that is the form the layer's callers were
// written against. The private fields keep the order of the layer's file
// record, so that a memory view of an object reads field by field like it.
//
// Every operation reports through the layer's process-wide last error
// (file_error.h); the constructors report only there: an object is open when
// GetLastFileError() is 0 right after construction.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "open_flags.h"
#include "win_handles.h"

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

  // The open file itself (invalid after Close), for reads that must meet the
  // very file this object holds rather than whatever its name leads to now.
  // Reads through it move its file pointer, which the view does not use.
  HANDLE handle() const { return file_.Get(); }

  // The write side, from Write to SetTimes: mapped_file_write.cpp, in the
  // library quarmel_fileio_write, which programs that call it link.

  // Copies count bytes to the position, growing the logical size as it
  // passes it. A read-mode view is read-only: writing through it faults and
  // gives 13 (DeviceError). A write may start up to one window past the
  // logical size; one that starts further, or that would pass 4 GiB, gives
  // 5 (BadPosition) before any byte is written. outCount (optional) is
  // written on success.
  int Write(const void* source, uint32_t count, uint32_t* outCount);

  // origin 0 from the start, 1 from the position, 2 from the end; a negative
  // target becomes 0. Read mode refuses a target past the end with 5
  // (BadPosition). The window moves on the next Read or Write.
  int Seek(int32_t offset, int origin, uint32_t* outPosition);

  // Cuts or extends the file and maps it again. A read-mode object without
  // GENERIC_ALL is refused by the platform and left with no view; only Close
  // is meaningful then.
  int SetSize(uint32_t newSize);

  // True when the position equals the logical size; the position stays.
  bool IsAtEnd();

  // SetFileTime with the given times (null leaves one as it is): 1 on
  // success, 0 on failure. The last error is not touched. In write mode the
  // times also hold after Close cuts the file to its logical size.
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
  // Times given to SetTimes in write mode: Close stamps them again after it
  // cuts the file, since the cut itself counts as a write.
  struct Stamp {
    bool given = false;
    FILETIME time{};
  };
  Stamp stamps_[3];

  bool IsWriteMode() const { return (flags_ & kOpenWrite) != 0; }
  void Open(const char* path, DWORD desiredAccess, DWORD shareMode,
            LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
            DWORD flagsAndAttributes, HANDLE templateFile);
  // Brings the view to the window that holds the position.
  int SlideWindow();
  // Creates a mapping as the mode needs: read-only over the file, or
  // read-write up to the end of the window that holds the write reach.
  int CreateMapping();
  // size_ := the length of file; a failed query, and a file of 4 GiB or more
  // (offsets are 32-bit), are refused with the error set and size_ unchanged.
  bool TakeFileSize(HANDLE file);
  // One past the last position a write may start at.
  uint64_t WriteReachEnd() const { return static_cast<uint64_t>(size_) + windowSize_; }
  // Sets the file's length on disk (the window moves of write mode leave it
  // longer than the logical size); false with the platform's error pending.
  static bool SetFileLength(HANDLE file, uint32_t length);
  // Maps the view of the window at start, as the mode needs; on failure the
  // object has no view.
  int MapWindow(uint32_t start);
  // Copies through the view with the fault guard; false means a fault.
  bool CopyThroughView(void* destination, const void* source, uint32_t count);
};
