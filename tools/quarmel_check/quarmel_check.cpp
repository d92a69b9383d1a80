// quarmel-check FOLDER [--hold] [NAME...]
//
// A host of quarmel.dll: checks the bases folder FOLDER, prints the result
// and, for every NAME, the full path of the locked base of that name. With
// --hold the bases stay locked until Enter is pressed.
//
// Exit status: 0 the check passed, 1 it failed, 2 usage error or no context.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quarmel.h"

namespace {

// Wide text to the console as it is, or to a pipe or file as UTF-8.
void PrintLine(const std::wstring& text) {
  const std::wstring line = text + L"\n";
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(out, &mode)) {
    WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &bytes[0], length,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

const wchar_t* Meaning(int code) {
  switch (code) {
    case kQuarmelOk: return L"every listed base passed";
    case kQuarmelBadArgument: return L"bad argument";
    case kQuarmelNoMemory: return L"out of memory";
    case kQuarmelLockFailed: return L"the index or a base cannot be locked";
    case kQuarmelBadSignature: return L"a signature does not verify or its text differs";
    case kQuarmelBadSize: return L"a base's size differs from the index";
    case kQuarmelNotFound: return L"not found";
    default: return L"unknown result";
  }
}

int Usage() {
  PrintLine(L"usage: quarmel-check FOLDER [--hold] [NAME...]");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring folder;
  bool hold = false;
  std::vector<std::wstring> names;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--hold") {
      hold = true;
    } else if (argument.size() > 1 && argument.compare(0, 2, L"--") == 0) {
      return Usage();
    } else if (folder.empty()) {
      folder = argument;
    } else {
      names.push_back(argument);
    }
  }
  if (folder.empty()) return Usage();

  ToolContext* context = nullptr;
  const int initResult = Quarmel_Init(&context, nullptr, nullptr);
  if (initResult != kQuarmelOk) {
    PrintLine(L"quarmel-check: no context: " + std::to_wstring(initResult) + L" (" +
              Meaning(initResult) + L")");
    return 2;
  }

  const int checkResult = Quarmel_LockAndCheckContext(context, folder);
  PrintLine(L"check " + folder + L": " + std::to_wstring(checkResult) + L" (" +
            Meaning(checkResult) + L")");

  for (const std::wstring& name : names) {
    std::wstring fullPath;
    if (Quarmel_GetFullFileName(context, name, fullPath) == kQuarmelOk) {
      PrintLine(name + L": " + fullPath);
    } else {
      PrintLine(name + L": not found");
    }
  }

  if (hold) {
    PrintLine(L"bases held locked; press Enter to release them");
    std::getchar();
  }
  Quarmel_Done(&context);
  return checkResult == kQuarmelOk ? 0 : 1;
}
