// A host of quarmel.dll that times one bases check and reports the process's
// memory: bases_check_host FOLDER [REPEATS [WORKERS]] (WORKERS as
// Quarmel_SetWorkers takes it; automatic when not given). Prints
//
//   result <code> seconds <best of REPEATS> median_seconds <median of them>
//   working_set_before <bytes>
//   peak_working_set <bytes> peak_pagefile <bytes> mapped_before <bytes>
//   mapped_peak <bytes> mapped_held <bytes> mapped_after_done <bytes>
//   slots_before <bytes> slots_held <bytes>
//
// Each repeat is a fresh context, so every repeat locks and reads every base.
// The mapped figures are the address space of mapped views (MappedBytes) in
// one more check after those: before it, the most a second thread saw while
// it ran, once it returned with the bases held, and after Quarmel_Done; the
// slots figures count each view rounded up to the allocation granularity.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapped_bytes.h"
#include "quarmel.h"

namespace {

// The address space that mapped views hold from other allocations: a view
// starts on an allocation-granularity boundary, so each one takes its size
// rounded up to the granularity (64 KiB) whatever it maps.
size_t MappedSlots() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t granularity = info.dwAllocationGranularity;
  size_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* address = nullptr;
       VirtualQuery(address, &region, sizeof region) == sizeof region;
       address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.Type == MEM_MAPPED && region.BaseAddress == region.AllocationBase) {
      total += (region.RegionSize + granularity - 1) / granularity * granularity;
    }
    if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < address) break;
  }
  return total;
}

// Samples MappedBytes until told to stop, keeping the largest.
struct MappedSampler {
  volatile LONG stop = 0;
  size_t peak = 0;
};

DWORD WINAPI SampleMapped(void* argument) {
  auto* sampler = static_cast<MappedSampler*>(argument);
  while (InterlockedCompareExchange(&sampler->stop, 0, 0) == 0) {
    const size_t now = MappedBytes();
    if (now > sampler->peak) sampler->peak = now;
    Sleep(0);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bases_check_host FOLDER [REPEATS [WORKERS]]\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const int repeats = argc > 2 ? _wtoi(argv[2]) : 1;
  const uint32_t workers = argc > 3 ? static_cast<uint32_t>(_wtoi(argv[3])) : 0;

  PROCESS_MEMORY_COUNTERS before = {};
  before.cb = sizeof before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);

  int result = 0;
  std::vector<double> times;
  for (int r = 0; r < (repeats > 0 ? repeats : 1); ++r) {
    ToolContext* context = nullptr;
    if (Quarmel_Init(&context, nullptr, nullptr) != 0) {
      std::fprintf(stderr, "bases_check_host: no context\n");
      return 2;
    }
    Quarmel_SetWorkers(context, workers);
    const auto start = std::chrono::steady_clock::now();
    result = Quarmel_LockAndCheckContext(context, folder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Quarmel_Done(&context);
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  const double best = times.front();
  const double median = times.size() % 2 != 0
                            ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;

  PROCESS_MEMORY_COUNTERS after = {};
  after.cb = sizeof after;
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);

  // One more check for the mapped views, after the working set has been
  // read: walking the address space costs Wine memory of its own.
  ToolContext* context = nullptr;
  if (Quarmel_Init(&context, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "bases_check_host: no context\n");
    return 2;
  }
  Quarmel_SetWorkers(context, workers);
  MappedSampler sampler;
  const size_t mappedBefore = MappedBytes();
  const size_t slotsBefore = MappedSlots();
  sampler.peak = mappedBefore;
  HANDLE thread = CreateThread(nullptr, 0, SampleMapped, &sampler, 0, nullptr);
  Quarmel_LockAndCheckContext(context, folder);
  if (thread != nullptr) {
    InterlockedExchange(&sampler.stop, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  const size_t mappedHeld = MappedBytes();
  const size_t slotsHeld = MappedSlots();
  if (mappedHeld > sampler.peak) sampler.peak = mappedHeld;
  Quarmel_Done(&context);
  const size_t mappedAfterDone = MappedBytes();

  std::printf("result %d seconds %.6f median_seconds %.6f working_set_before %lu peak_working_set %lu peak_pagefile %lu "
              "mapped_before %lu mapped_peak %lu mapped_held %lu mapped_after_done %lu "
              "slots_before %lu slots_held %lu\n",
              result, best, median, static_cast<unsigned long>(before.WorkingSetSize),
              static_cast<unsigned long>(after.PeakWorkingSetSize),
              static_cast<unsigned long>(after.PeakPagefileUsage),
              static_cast<unsigned long>(mappedBefore), static_cast<unsigned long>(sampler.peak),
              static_cast<unsigned long>(mappedHeld), static_cast<unsigned long>(mappedAfterDone),
              static_cast<unsigned long>(slotsBefore), static_cast<unsigned long>(slotsHeld));
  return result == 0 ? 0 : 1;
}
