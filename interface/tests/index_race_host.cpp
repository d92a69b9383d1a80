// index_race_host DLL FOLDER CHECKS MINIMUM
//
// Loads the quarmel.dll at DLL and checks FOLDER CHECKS times, each on a
// new context whose minimum serial is MINIMUM, while another process
// rewrites the index. Prints how many checks passed and how many failed by
// each failure word, and the serials passed checks reported; exits 1 when a
// check passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "quarmel.h"

namespace {

template <typename Function>
Function Export(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: index_race_host DLL FOLDER CHECKS MINIMUM\n");
    return 2;
  }
  HMODULE dll = LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dll == nullptr) {
    std::fprintf(stderr, "index_race_host: cannot load the DLL\n");
    return 2;
  }
  const auto init = Export<decltype(&Quarmel_Init)>(dll, "Quarmel_Init");
  const auto done = Export<decltype(&Quarmel_Done)>(dll, "Quarmel_Done");
  const auto check = Export<decltype(&Quarmel_LockAndCheckContext)>(dll, "Quarmel_LockAndCheckContext");
  const auto failure = Export<decltype(&Quarmel_GetCheckFailure)>(dll, "Quarmel_GetCheckFailure");
  const auto minimum = Export<decltype(&Quarmel_SetMinimumSerial)>(dll, "Quarmel_SetMinimumSerial");
  const auto release = Export<decltype(&Quarmel_GetRelease)>(dll, "Quarmel_GetRelease");
  if (!init || !done || !check || !failure || !minimum || !release) return 2;

  const std::wstring folder = argv[2];
  const int checks = _wtoi(argv[3]);
  const uint64_t minimumSerial = static_cast<uint64_t>(_wtoi(argv[4]));
  int passed = 0;
  std::map<std::string, int> words;
  std::map<uint64_t, int> serials;
  for (int i = 0; i < checks; ++i) {
    ToolContext* context = nullptr;
    if (init(&context, nullptr, nullptr) != kQuarmelOk) return 2;
    minimum(context, minimumSerial);
    if (check(context, folder) == kQuarmelOk) {
      ++passed;
      uint64_t serial = 0;
      release(context, &serial, nullptr);
      ++serials[serial];
    } else {
      std::wstring text;
      failure(context, text);
      ++words[Narrow(text.substr(0, text.find(L'\t')))];
    }
    done(&context);
  }
  std::printf("checks %d passed %d", checks, passed);
  for (const auto& word : words) std::printf(" %s %d", word.first.c_str(), word.second);
  for (const auto& serial : serials) {
    std::printf(" serial-%llu %d", static_cast<unsigned long long>(serial.first), serial.second);
  }
  std::printf("\n");
  return passed == 0 ? 0 : 1;
}
