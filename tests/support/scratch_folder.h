// A fresh folder under the system's temporary folder for one test, removed
// with everything in it on destruction: the one scratch folder of the native
// and the Windows tests.
#pragma once

#include <string>

struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder without a trailing separator; on Windows in the ANSI code
  // page, which the temporary folder's path is in.
  std::string path;

  // A name inside the folder: path, the platform's separator, name.
  std::string operator/(const std::string& name) const;
#ifdef _WIN32
  std::wstring operator/(const std::wstring& name) const;
#endif
};

#ifdef _WIN32
// Removes folder with everything in it.
void RemoveTree(const std::wstring& folder);
#endif
