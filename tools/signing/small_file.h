// Reading a small file whole (keys, key records, passphrase files), with the
// system's reason for every failure, and opening any input file so that
// nothing but a regular file is ever read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_descriptor.h"

// Why a file of mode st_mode cannot be read as a file: "is a folder, not a
// file", "a FIFO, not a regular file", "a device, not a regular file",
// "not a regular file", or empty for a regular file.
std::string FileKindProblem(unsigned mode);

// Opens path for reading and returns its descriptor, or none with a problem
// ("cannot open: <reason>", "cannot read: <reason>", FileKindProblem). The
// open never waits (O_NONBLOCK: a FIFO without a writer would), and the
// opened descriptor itself is checked to be a regular file, so a path
// swapped between a look and the open is caught. st receives its status.
ScopedDescriptor OpenRegularFile(const std::string& path, struct stat* st, std::string* problem);

// Reads the regular file at path (anything else is refused before the first
// read), at most limit bytes, into bytes. bytes is sized once before the read,
// so a secret read into a wiped string leaves no copy behind. Problems:
// OpenRegularFile's, "larger than N bytes", "cannot read: <reason>". mode
// receives the file's mode.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* bytes, unsigned* mode,
                   std::string* problem);

// The tool's one read loop: up to length bytes at offset, read again after
// interrupted and partial reads until all came or the file ended. The count
// read, or -1 with errno set when a read failed.
int64_t ReadFileAt(int fd, void* buffer, size_t length, int64_t offset);

// ReadFileAt of exactly length bytes: false when a read failed (errno set)
// or the file ended first (errno 0).
bool ReadExactlyAt(int fd, void* buffer, size_t length, int64_t offset);

// A file in memory holding bytes, for the checks that take a descriptor:
// bytes already read are checked without reading the disk again. Its
// position is past the end, so it is read at offsets (ReadFileAt). Invalid,
// errno set, when it cannot be made or written whole.
ScopedDescriptor MemoryFileOf(const std::string& bytes);

