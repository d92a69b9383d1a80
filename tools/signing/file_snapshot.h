// What a file was when it was read (identity, size, modification and change
// times), to tell whether it changed while or since it was read.
#pragma once

#include <sys/stat.h>

#include <string>

struct FileSnapshot {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};
};

FileSnapshot SnapshotOf(const struct stat& st);

// True when both describe the same file in the same state.
bool SameSnapshot(const FileSnapshot& a, const FileSnapshot& b);

// True when the file open as fd, and the one path names now, are still the
// file of was, unchanged; else problem says "changed while it was read".
bool StillUnchanged(int fd, const std::string& path, const FileSnapshot& was, std::string* problem);
