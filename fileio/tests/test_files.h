// Files and the lock probe for the file layer's tests, beside the scratch
// folder and the text helpers of the test support.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "test_text.h"

// Creates or replaces path with bytes; fails the current test on error.
void WriteBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// The length on disk; UINT64_MAX when the file cannot be found.
uint64_t SizeOnDisk(const std::string& path);

// The mapped file's window: two allocation granularities.
uint32_t WindowSize();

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
