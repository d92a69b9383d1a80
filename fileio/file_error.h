// The file layer's own result codes and its process-wide last-error state.
// FileError is the one vocabulary the file layer speaks: every entry point of
// fileio/ reports a FileError (or, for ReadCallback, a byte count), and the
// interface turns these into its own codes in one place (lock_code.h).
// Nothing in the layer looks at GetLastError except to hand it to
// MapSystemError. The state is unguarded: read an outcome on the same thread
// right after the operation that produced it.
#pragma once

#include <cstdint>

// 0 is success; the other values are the layer's failures. Codes 1, 2, 11 and
// 16 to 22 are not used.
namespace FileError {
constexpr int Ok = 0;
constexpr int NoMemory = 3;        // out of memory or resources; result buffer missing or too small
constexpr int DiskFull = 4;
constexpr int BadPosition = 5;     // seek or write position out of range, or unknown origin
constexpr int EndOfFile = 6;       // fewer bytes than asked for
constexpr int NotFound = 7;
constexpr int BadName = 8;         // bad or missing path, name or argument
constexpr int Locked = 9;          // sharing or lock conflict
constexpr int WriteProtected = 10;
constexpr int Other = 12;          // any platform error the table does not list
constexpr int DeviceError = 13;    // device or data fault; also a fault while copying through a view
constexpr int NetworkError = 14;
constexpr int TooManyFiles = 15;
constexpr int AccessDenied = 23;
}  // namespace FileError

// The FileError of a Win32 error number, recording nothing.
int FileErrorOf(uint32_t systemError);

// Folds a Win32 error number into a FileError; records both the number (last
// system error) and the code (last file error), and returns the code.
int MapSystemError(uint32_t systemError);

int GetLastFileError();
void SetLastFileError(int code);

// The platform error number most recently passed to MapSystemError; nothing
// resets it.
uint32_t GetLastSystemError();
