// The bases check's entry points into the file layer: a base file held open
// read-only with read sharing, so that no other process can write, replace or
// delete it while it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "win_handles.h"

// An open file and what the check and the lookup read of it. The open file's
// share mode is the lock: nothing is mapped, so a held base costs one handle
// and no address space.
struct LockedFile {
  ScopedHandle file;
  uint32_t size = 0;
  uint32_t position = 0;         // where ReadLockedFile goes on
  std::unique_ptr<char[]> name;  // the trimmed ANSI path that was opened
};

// The OpenFlags word of a lock: read mode, FILE_SHARE_READ, OPEN_EXISTING,
// random access.
constexpr uint32_t kLockOpenFlags = 0x02030108;

// 0 and out holding the open file, or -3 and out empty. Refused without a
// platform open: a device name (base_names.h), and a path that the ANSI code
// page cannot carry exactly. Refused after it: a file that is empty, since no
// empty file is a signed base, or of 4 GiB or more.
int LockBaseFile(const std::wstring& path, std::unique_ptr<LockedFile>& out);

// Closes and releases the file; out is empty afterwards. Empty is fine.
void UnlockBaseFile(std::unique_ptr<LockedFile>& file);

// After a failed lock: 0 when a directory search finds the path, else -9.
int ClassifyLockFailure(const std::wstring& path);

// ReadCallback over a LockedFile (userData): bytes read, 0 at the end, -1 on failure.
int ReadLockedFile(void* userData, void* buffer, int size);
