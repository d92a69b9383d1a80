// Replacing a file so that a reader, or a crash, sees either the old file or
// the complete new one: write a temporary beside it, flush, rename over it.
#pragma once

#include <string>

// Temporary files are named after their target followed by this marker.
constexpr char kTempFileMarker[] = ".quarmel-tmp-";

struct TempFile {
  int fd = -1;
  std::string path;  // empty once committed or discarded

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();  // removes an uncommitted temporary
};

// Creates a new temporary file in the folder of target, with mode.
bool CreateTempBeside(const std::string& target, unsigned mode, TempFile* temp,
                      std::string* problem);

// Writes all of length bytes; false with a problem text on any failure.
bool WriteAll(int fd, const void* bytes, size_t length, std::string* problem);

// Flushes the temporary to disk, renames it over target and flushes the
// folder so that the rename itself survives a crash.
bool CommitTemp(TempFile* temp, const std::string& target, std::string* problem);

// Creates path exclusively (an existing file is an error) and writes bytes,
// flushed, with mode.
bool WriteNewFile(const std::string& path, const std::string& bytes, unsigned mode,
                  std::string* problem);

// Writes bytes to path atomically with mode, replacing what is there.
bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode,
                 std::string* problem);
