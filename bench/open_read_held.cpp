// The peer of a bases check's small-base figure: what the platform itself
// takes to open every listed base, read its size and its bytes, and keep
// the handle until all are done, as the check holds what it accepts.
// open_read_held FOLDER: every regular file of FOLDER but the index, once.
// Prints "open_read_held <seconds> <files>".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: open_read_held FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        lstrcmpiA(found.cFileName, "zeq.dnx") != 0) {
      files.push_back(folder + "\\" + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);

  std::vector<HANDLE> held;
  held.reserve(files.size());
  std::vector<char> buffer(1 << 16);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : files) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    held.push_back(file);
    DWORD high = 0;
    DWORD left = GetFileSize(file, &high);
    while (left > 0) {
      DWORD got = 0;
      const DWORD want = left < buffer.size() ? left : static_cast<DWORD>(buffer.size());
      if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0) return 1;
      left -= got;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  for (HANDLE file : held) CloseHandle(file);
  std::printf("open_read_held %.4f %zu\n", took.count(), files.size());
  return 0;
}
