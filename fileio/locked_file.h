// The bases check's entry points into the file layer: a base file held open
// read-only with read sharing, so that no other process can write, replace or
// delete it while it is held.
#pragma once

#include <memory>
#include <string>

#include "mapped_file.h"

using LockedFile = MappedFile;

// The OpenFlags word of a lock: read mode, FILE_SHARE_READ, OPEN_EXISTING,
// random access.
constexpr uint32_t kLockOpenFlags = 0x02030108;

// 0 and out holding the open file, or -3 and out empty. A path that the ANSI
// code page cannot carry exactly is never locked: -3.
int LockBaseFile(const std::wstring& path, std::unique_ptr<LockedFile>& out);

// For a base that has passed its check: lets go of its view and mapping,
// which nothing reads again, and keeps the open file, so the lock holds as
// before and the name and size still answer. Null is fine.
void KeepOnlyLock(LockedFile* file);

// Closes and releases the file; out is empty afterwards. Empty is fine.
void UnlockBaseFile(std::unique_ptr<LockedFile>& file);

// After a failed lock: 0 when a directory search finds the path, else -9.
int ClassifyLockFailure(const std::wstring& path);

// ReadCallback over a LockedFile (userData): bytes read, 0 at the end, -1 on failure.
int ReadLockedFile(void* userData, void* buffer, int size);
