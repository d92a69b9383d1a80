// The bases check's entry points into the file layer: a base file held open
// read-only with read sharing, so that no other process can write, replace or
// delete it while it is held. They speak FileError (file_error.h); the
// interface maps them to its codes (lock_code.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "open_flags.h"
#include "win_handles.h"

// An open file and what the check and the lookup read of it. The open file's
// share mode is the lock: nothing is mapped, so a held base costs one handle
// and no address space. A record of its own, not a MappedFile: that maps a
// window of its file from the open on, and a lock held for the host's whole
// run needs only the handle.
struct LockedFile {
  ScopedHandle file;
  uint32_t size = 0;
  uint32_t position = 0;   // where ReadLockedFile goes on
  const char* name = "";  // the trimmed ANSI path that was opened, in the record's own block

  // A lock's record and its name are one block of the ordinary heap, so a
  // held base costs one allocation.
  static void operator delete(void* block) { ::operator delete(block); }
};

// The OpenFlags word of a lock: read mode, read sharing, an existing file,
// random access.
constexpr uint32_t kLockOpenFlags = OpenShare(FILE_SHARE_READ) | OpenDisposition(OPEN_EXISTING) |
                                    kOpenRandomAccess | kOpenGenericRead;

// FileError::Ok and out holding the open file, or the reason and out empty:
// NoMemory; BadName without a platform open for a device name (device_names.h)
// and, through the open of an empty path, for a path that the ANSI code page
// cannot carry exactly; the open's or the size query's own reason; EndOfFile
// for an empty file, since no empty file is a signed base; BadPosition for
// one of 4 GiB or more. The last file error is left at Ok: the reason is the
// result alone.
int LockBaseFile(const std::wstring& path, std::unique_ptr<LockedFile>& out);

// When a lock asks the platform for its file's size.
enum class LockSize {
  kNow,    // before the lock returns, as LockBaseFile does
  kLater,  // by SizeLockedFile, which any thread may call; size is 0 until then
};

// LockBaseFile for a path already in its exact ANSI form (what ExactAnsiPath
// makes of the wide path), without converting it again.
int LockExactAnsiBaseFile(std::string_view exactAnsiPath, LockSize when,
                          std::unique_ptr<LockedFile>& out);

// The size of a file locked without it into file.size: FileError::Ok, or
// the reasons LockBaseFile gives for it (the query's own, EndOfFile,
// BadPosition). Touches no state of the file layer, so any thread may call it.
int SizeLockedFile(LockedFile& file);

// Closes and releases the file; out is empty afterwards. Empty is fine.
void UnlockBaseFile(std::unique_ptr<LockedFile>& file);

// After a failed lock: FileError::Ok when a directory search finds the path,
// else the search's reason (FileExists, path_checks.h).
int ClassifyLockFailure(const std::wstring& path);

// ReadCallback over a LockedFile (userData): bytes read, 0 at the end, -1 on failure.
int ReadLockedFile(void* userData, void* buffer, int size);
