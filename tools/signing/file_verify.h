// Verifying an open file with the library's stream driver, in bounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// SignCheckStream over the file from its start, in 64 KiB chunks; the key
// arguments are the driver's. Returns the driver's status; readError, when
// given, receives the errno of a failed read (0 when none failed).
int VerifyOpenFile(int fd, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
                   int everyKey, int* contentLength, int* readError = nullptr);

// VerifyOpenFile over a file that is still being written, following the
// writer: before each read, readable(end) waits until the bytes below end
// are written for good or the file has its final length, and returns false
// when the writer gave up (the check then fails). Read in larger chunks, as
// such a file is large.
int VerifyFileAsWritten(int fd, const uint8_t* const* keys, int keyCount, int* contentLength,
                        const std::function<bool(int64_t end)>& readable);

// The tool's one open-verify-close: opens path for reading, runs check on
// the descriptor and closes it. check's status, or SignOpenStatus of the
// open's error.
int VerifyPathWith(const std::string& path, const std::function<int(int fd)>& check);

// What a status of the drivers means, in words ("signature does not verify").
const char* VerifyStatusText(int status);
