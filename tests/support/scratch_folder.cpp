#include "scratch_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "test_text.h"
#else
#include <stdlib.h>

#include <filesystem>
#include <system_error>
#endif

#ifdef _WIN32

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(child);
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

ScratchFolder::ScratchFolder() {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof base, base);
  EXPECT_GT(length, 0u);
  std::string root(base, length);
  if (!root.empty() && root.back() == '\\') root.pop_back();
  static unsigned counter = 0;
  for (;;) {
    const std::string candidate = root + "\\qs" + std::to_string(GetCurrentProcessId()) + "_" +
                                  std::to_string(++counter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create a scratch folder, error " << GetLastError();
      path = root;
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() { RemoveTree(Widen(path)); }

std::string ScratchFolder::operator/(const std::string& name) const { return path + "\\" + name; }

std::wstring ScratchFolder::operator/(const std::wstring& name) const {
  return Widen(path) + L"\\" + name;
}

#else

ScratchFolder::ScratchFolder() {
  std::string pattern = ::testing::TempDir() + "quarmel-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchFolder::operator/(const std::string& name) const { return path + "/" + name; }

#endif
