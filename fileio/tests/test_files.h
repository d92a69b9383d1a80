// Temporary folders and files, and the lock probe, for the file layer's tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the temp path, removed with its files on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with a trailing backslash.
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }
  std::wstring WideFile(const std::wstring& name) const;

 private:
  std::string path_;
};

std::wstring Widen(const std::string& ansi);

// Creates or replaces path with bytes; fails the current test on error.
void WriteBytes(const std::string& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadBytes(const std::string& path);
bool PathExists(const std::string& path);
// The length on disk; UINT64_MAX when the file cannot be found.
uint64_t SizeOnDisk(const std::string& path);

// count bytes of a pattern that does not repeat with a window's period.
std::string PatternBytes(size_t count, uint32_t seed = 1);

// Base addresses of the mapped views in the process; a view an object made
// is found as the address that is new since an earlier call.
std::vector<void*> MappedViews();
void* NewMappedView(const std::vector<void*>& before);

// lock_probe.exe beside the running test program.
std::wstring ProbePath();

// Runs the probe with the given arguments and returns its exit code.
DWORD RunProbe(const std::wstring& arguments);

// A probe that holds a file open ("hold" operation) until Release.
class HeldByProbe {
 public:
  // access and share as on the probe's command line, e.g. L"w", L"rw".
  HeldByProbe(const std::wstring& access, const std::wstring& share, const std::wstring& path);
  ~HeldByProbe();
  HeldByProbe(const HeldByProbe&) = delete;
  HeldByProbe& operator=(const HeldByProbe&) = delete;

  // True when the probe reported that it holds the file.
  bool holding() const { return holding_; }
  // Lets the probe close the file and exit; returns its exit code.
  DWORD Release();

 private:
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  bool holding_ = false;
};
