// Copying the unchanged start of a file into its replacement inside the
// kernel: shared blocks where the file system can share them, else a copy
// that never passes through the process, else plain reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "signed_layout.h"

// The ways of copying, from the most capable down; each falls back to the next.
enum class CopyMethod { SharedBlocks, KernelCopy, ReadWrite };

// The most capable method CopyFilePrefix tries (SharedBlocks unless set):
// lets tests force each fallback.
void SetBestCopyMethod(CopyMethod method);

// Called as the copy goes on with how many of the first bytes of out are
// copied for good, so that a reader may follow close behind.
using CopyProgress = std::function<void(int64_t copied)>;

// Copies the first length bytes of the file open as in to the empty file
// open as out, and leaves out's offset at length for what follows.
// ReadFailed when in ended first; Stopped with a problem when a read, a
// write or the copy failed. progress (when given) hears of every piece.
PiecesRead CopyFilePrefix(int in, int out, int64_t length, std::string* problem,
                          const CopyProgress& progress = nullptr);
