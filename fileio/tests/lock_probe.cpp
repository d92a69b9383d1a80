// A second Windows process for lock tests: share modes are enforced between
// processes, so a test that holds a file asks this probe to try an operation
// on it and reads the outcome from its exit code.
//
//   lock_probe open ACCESS SHARE PATH   open PATH, close it again
//   lock_probe hold ACCESS SHARE PATH   open PATH, print "ready" and a newline
//                                       on stdout, keep it open until stdin
//                                       reaches its end or is closed
//   lock_probe delete PATH              DeleteFileW
//   lock_probe rename FROM TO           MoveFileW
//
//   ACCESS: r, w or rw (GENERIC_READ, GENERIC_WRITE or both)
//   SHARE:  any of r, w, d (FILE_SHARE_READ, _WRITE, _DELETE), or - for none
//
// Exit code: 0 when the operation succeeded, otherwise the Win32 error number
// it failed with (32 is a sharing violation); 9999 for a bad command line.
// Paths are taken as wide strings, so any Unicode name can be passed.
#include <windows.h>

#include <cwchar>

namespace {

constexpr int kUsage = 9999;

bool ParseAccess(const wchar_t* text, DWORD* access) {
  if (std::wcscmp(text, L"r") == 0) {
    *access = GENERIC_READ;
  } else if (std::wcscmp(text, L"w") == 0) {
    *access = GENERIC_WRITE;
  } else if (std::wcscmp(text, L"rw") == 0) {
    *access = GENERIC_READ | GENERIC_WRITE;
  } else {
    return false;
  }
  return true;
}

bool ParseShare(const wchar_t* text, DWORD* share) {
  *share = 0;
  if (std::wcscmp(text, L"-") == 0) return true;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    switch (*c) {
      case L'r': *share |= FILE_SHARE_READ; break;
      case L'w': *share |= FILE_SHARE_WRITE; break;
      case L'd': *share |= FILE_SHARE_DELETE; break;
      default: return false;
    }
  }
  return true;
}

int OpenFile(const wchar_t* accessText, const wchar_t* shareText, const wchar_t* path, bool hold) {
  DWORD access = 0;
  DWORD share = 0;
  if (!ParseAccess(accessText, &access) || !ParseShare(shareText, &share)) return kUsage;
  HANDLE file = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  if (hold) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(output, "ready\n", 6, &written, nullptr);
    FlushFileBuffers(output);
    char byte;
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, &byte, 1, &got, nullptr) && got != 0) {
    }
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return kUsage;
  const wchar_t* operation = argv[1];
  if ((std::wcscmp(operation, L"open") == 0 || std::wcscmp(operation, L"hold") == 0) && argc == 5) {
    return OpenFile(argv[2], argv[3], argv[4], operation[0] == L'h');
  }
  if (std::wcscmp(operation, L"delete") == 0 && argc == 3) {
    return DeleteFileW(argv[2]) ? 0 : static_cast<int>(GetLastError());
  }
  if (std::wcscmp(operation, L"rename") == 0 && argc == 4) {
    return MoveFileW(argv[2], argv[3]) ? 0 : static_cast<int>(GetLastError());
  }
  return kUsage;
}
