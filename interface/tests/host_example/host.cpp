// host FOLDER NAME: locks and checks FOLDER, prints the full path of NAME.
#include <cstdio>
#include <string>

#include <quarmel.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  ToolContext* context = nullptr;
  if (Quarmel_Init(&context, nullptr, nullptr) != kQuarmelOk) return 2;

  const int result = Quarmel_LockAndCheckContext(context, argv[1]);
  std::wstring fullPath;
  if (result == kQuarmelOk && Quarmel_GetFullFileName(context, argv[2], fullPath) == kQuarmelOk) {
    std::wprintf(L"%ls\n", fullPath.c_str());  // locked until Quarmel_Done
  } else {
    std::wprintf(L"check gave %d\n", result);
  }
  Quarmel_Done(&context);
  return result == kQuarmelOk ? 0 : 1;
}
