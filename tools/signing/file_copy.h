// Copying the unchanged start of a file into its replacement inside the
// kernel: shared blocks where the file system can share them, else a copy
// that never passes through the process, else plain reads and writes.
#pragma once

#include <cstdint>
#include <string>

#include "signed_layout.h"

// The ways of copying, from the most capable down; each falls back to the next.
enum class CopyMethod { SharedBlocks, KernelCopy, ReadWrite };

// The most capable method CopyFilePrefix tries (SharedBlocks unless set):
// lets tests force each fallback.
void SetBestCopyMethod(CopyMethod method);

// Copies the first length bytes of the file open as in to the empty file
// open as out, and leaves out's offset at length for what follows.
// ReadFailed when in ended first; Stopped with a problem when a read, a
// write or the copy failed.
PiecesRead CopyFilePrefix(int in, int out, int64_t length, std::string* problem);
