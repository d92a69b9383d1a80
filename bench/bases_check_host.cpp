// A host of quarmel.dll that times one bases check and reports the process's
// memory: bases_check_host FOLDER [REPEATS]. Prints
//
//   result <code> seconds <best of REPEATS> working_set_before <bytes>
//   peak_working_set <bytes> peak_pagefile <bytes>
//
// Each repeat is a fresh context, so every repeat locks and reads every base.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quarmel.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bases_check_host FOLDER [REPEATS]\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const int repeats = argc > 2 ? _wtoi(argv[2]) : 1;

  PROCESS_MEMORY_COUNTERS before = {};
  before.cb = sizeof before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);

  int result = 0;
  double best = 0;
  for (int r = 0; r < (repeats > 0 ? repeats : 1); ++r) {
    ToolContext* context = nullptr;
    if (Quarmel_Init(&context, nullptr, nullptr) != 0) {
      std::fprintf(stderr, "bases_check_host: no context\n");
      return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    result = Quarmel_LockAndCheckContext(context, folder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Quarmel_Done(&context);
    if (r == 0 || took.count() < best) best = took.count();
  }

  PROCESS_MEMORY_COUNTERS after = {};
  after.cb = sizeof after;
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  std::printf("result %d seconds %.6f working_set_before %lu peak_working_set %lu peak_pagefile %lu\n",
              result, best, static_cast<unsigned long>(before.WorkingSetSize),
              static_cast<unsigned long>(after.PeakWorkingSetSize),
              static_cast<unsigned long>(after.PeakPagefileUsage));
  return result == 0 ? 0 : 1;
}
