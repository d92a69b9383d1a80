#include "test_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = folder + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(full + "\\");
      } else {
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempFolder::TempFolder() {
  char base[MAX_PATH];
  DWORD length = GetTempPathA(sizeof base, base);
  EXPECT_GT(length, 0u);
  static unsigned counter = 0;
  for (;;) {
    std::string candidate = std::string(base) + "qfio" + std::to_string(GetCurrentProcessId()) + "_" +
                            std::to_string(++counter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate + "\\";
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create a temp folder, error " << GetLastError();
      path_ = std::string(base);
      return;
    }
  }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::wstring TempFolder::WideFile(const std::wstring& name) const { return Widen(path_) + name; }

std::wstring Widen(const std::string& ansi) {
  int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::vector<wchar_t> wide(length > 0 ? length : 1);
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), length);
  return std::wstring(wide.data());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
  DWORD written = 0;
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size()) << path;
}

std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint64_t SizeOnDisk(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string PatternBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::vector<void*> MappedViews() {
  std::vector<void*> views;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.Type == MEM_MAPPED && region.AllocationBase == region.BaseAddress) {
      views.push_back(region.BaseAddress);
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return views;
}

void* NewMappedView(const std::vector<void*>& before) {
  for (void* view : MappedViews()) {
    bool known = false;
    for (void* old : before) known = known || old == view;
    if (!known) return view;
  }
  return nullptr;
}

std::wstring ProbePath() {
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  size_t slash = path.find_last_of(L"\\/");
  return path.substr(0, slash + 1) + L"lock_probe.exe";
}

namespace {

HANDLE StartProbe(const std::wstring& arguments, HANDLE input, HANDLE output) {
  std::wstring commandLine = L"\"" + ProbePath() + L"\" " + arguments;
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (input != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, input != nullptr, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start the probe, error " << GetLastError();
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

DWORD WaitForExit(HANDLE process) {
  if (process == nullptr) return static_cast<DWORD>(-1);
  // No limit of its own: the test's timeout bounds a probe that hangs.
  WaitForSingleObject(process, INFINITE);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

}  // namespace

DWORD RunProbe(const std::wstring& arguments) { return WaitForExit(StartProbe(arguments, nullptr, nullptr)); }

HeldByProbe::HeldByProbe(const std::wstring& access, const std::wstring& share, const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inputRead = nullptr, outputRead = nullptr, outputWrite = nullptr;
  if (!CreatePipe(&inputRead, &input_, &inherit, 0) || !CreatePipe(&outputRead, &outputWrite, &inherit, 0)) {
    ADD_FAILURE() << "cannot create pipes";
    return;
  }
  SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
  process_ = StartProbe(L"hold " + access + L" " + share + L" \"" + path + L"\"", inputRead, outputWrite);
  CloseHandle(inputRead);
  CloseHandle(outputWrite);
  // The probe writes one line, "ready" once it holds the file, or nothing
  // when its open failed.
  char line[16] = {};
  DWORD got = 0;
  if (process_ != nullptr) ReadFile(outputRead, line, sizeof line - 1, &got, nullptr);
  CloseHandle(outputRead);
  holding_ = std::string(line, got).rfind("ready", 0) == 0;
}

DWORD HeldByProbe::Release() {
  if (input_ != nullptr) {
    CloseHandle(input_);
    input_ = nullptr;
  }
  DWORD code = WaitForExit(process_);
  process_ = nullptr;
  return code;
}

HeldByProbe::~HeldByProbe() { Release(); }
