// The platform's own reads of a folder's files, the reference the bases
// check is measured against: CreateFile + GetFileSize + ReadFile of every
// file, the handles held until all are read (as the check holds its locks).
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

inline HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}
inline HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The seconds of one pass over files, read into buffer (grown as needed);
// the closing is not timed. -1 when an open or a read fails.
template <typename Path>
double PlatformHeldPass(const std::vector<Path>& files, std::vector<char>& buffer) {
  std::vector<HANDLE> held;
  held.reserve(files.size());
  bool ok = true;
  const auto start = std::chrono::steady_clock::now();
  for (const Path& path : files) {
    const HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
      ok = false;
      break;
    }
    held.push_back(file);
    const DWORD size = GetFileSize(file, nullptr);
    if (size > buffer.size()) buffer.resize(size);
    DWORD got = 0;
    ok = ReadFile(file, buffer.data(), size, &got, nullptr) && got == size;
    if (!ok) break;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  for (HANDLE file : held) CloseHandle(file);
  return ok ? took.count() : -1;
}
