// Verifying an open file with the library's stream driver, in bounded memory.
#pragma once

#include <cstdint>

// SignCheckStream over the file from its start, in 64 KiB chunks; the key
// arguments are the driver's. Returns the driver's status.
int VerifyOpenFile(int fd, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
                   int everyKey, int* contentLength);
