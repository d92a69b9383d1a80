#include "test_files.h"

#include <gtest/gtest.h>

#include <vector>

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
  DWORD written = 0;
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size()) << path;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint64_t SizeOnDisk(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint32_t WindowSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return 2 * info.dwAllocationGranularity;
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
