// Path functions the file layer applies before and around an open, and a
// file-information query by wide path that works on both platform families.
//
// The ANSI functions step through strings character by character as the
// layer does (ansi_chars.h) and leave the last file error alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A heap copy without leading and trailing blanks (0x20 only; tabs and inner
// blanks stay). Null for null, or when the copy cannot be allocated.
std::unique_ptr<char[]> DupTrimmed(const char* text);
// The same trim in the text's own bytes (null is left alone).
void TrimInPlace(char* text);

// True when name is a reserved device name by the one table of them
// (IsReservedDeviceName, device_names.h): the opens of this layer refuse what
// the index may not list.
bool IsDeviceName(const char* name);

// Where the final component of path begins: after its last separator ('\\'
// or '/'), a trail byte of a double-byte character never taken for one.
const char* FinalComponent(const char* path);

// Size and last-write time (UTC) of a file or directory found by a directory
// search.
struct FileInfo {
  uint32_t size;
  uint32_t second;
  uint32_t minute;
  uint32_t hour;
  uint32_t day;
  uint32_t dayOfWeek;  // 0 is Sunday
  uint32_t month;
  uint32_t year;
};

// FileError: 0 when found, the mapped platform reason otherwise, 8 for a null
// path (last error untouched then). A null info returns 0 without searching.
// The search uses the wide path on the NT family and its ANSI form otherwise,
// where a path that the code page cannot carry exactly gives 7 (not found);
// the process error mode is switched off for its duration so that no system
// dialog appears.
int QueryFileInfo(const wchar_t* path, FileInfo* info);
int QueryFileSize(const wchar_t* path, uint32_t* size);
int FileExists(const wchar_t* path);
