// Where the file layer's results become the interface's codes: the one
// mapping from FileError (file_error.h) into the kQuarmel* table (quarmel.h).
#pragma once

#include "file_error.h"
#include "quarmel.h"

// The code of a lock's outcome: every reason the file layer gives for not
// locking a file is the host's single kQuarmelLockFailed, which the check's
// failure record and trace then tell apart by whether the file exists.
inline int LockCode(int fileError) {
  return fileError == FileError::Ok ? kQuarmelOk : kQuarmelLockFailed;
}
