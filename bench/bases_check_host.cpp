// A host of quarmel.dll that times one bases check and reports the process's
// memory: bases_check_host FOLDER [REPEATS [WORKERS [platform|platform-only]]]
// (WORKERS as Quarmel_SetWorkers takes it; automatic when not given or -1).
// Prints
//
//   result <code> seconds <best of REPEATS> median_seconds <median of them>
//   [platform_seconds <best> platform_median_seconds <median>
//    ratio_min <of check / platform, repeat by repeat> ratio_median <of them>]
//   working_set_before <bytes>
//   peak_working_set <bytes> peak_pagefile <bytes> mapped_before <bytes>
//   mapped_peak <bytes> mapped_held <bytes> mapped_after_done <bytes>
//   slots_before <bytes> slots_held <bytes>
//
// Each repeat is a fresh context, so every repeat locks and reads every base.
// With platform, each repeat also times, just before its check, the
// platform's own CreateFile + GetFileSize + ReadFile of every file of FOLDER
// with the handles held until all are read (closed untimed): the reference
// for the check's per-base cost, in the same process and the same run.
// platform-only times that alone (result 0, seconds 0), for counting the
// platform calls of the reference.
// With QUARMEL_BENCH_CALLER_CPU=N in the environment the calling thread
// (the one that opens every base, in both passes) runs on processor N
// alone; with Wine's server pinned to the same processor each open is a
// switch on one core rather than a wake-up on another.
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
#include "platform_reads.h"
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

// The regular files of folder, its index among them.
std::vector<std::wstring> FolderFiles(const std::wstring& folder) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      files.push_back(folder + L"\\" + found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.size() % 2 != 0 ? times[times.size() / 2]
                               : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bases_check_host FOLDER [REPEATS [WORKERS [platform|platform-only]]]\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const int repeats = argc > 2 ? _wtoi(argv[2]) : 1;
  const uint32_t workers = argc > 3 && _wtoi(argv[3]) > 0 ? static_cast<uint32_t>(_wtoi(argv[3])) : 0;
  const std::wstring reference = argc > 4 ? argv[4] : L"";
  if (const char* cpu = std::getenv("QUARMEL_BENCH_CALLER_CPU")) {
    SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(1) << std::atoi(cpu));
  }
  const bool platform = reference == L"platform" || reference == L"platform-only";
  const bool check = reference != L"platform-only";
  std::wstring trimmed = folder;
  while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  const std::vector<std::wstring> files = platform ? FolderFiles(trimmed) : std::vector<std::wstring>();
  std::vector<char> buffer(1 << 20);
  std::vector<double> platformTimes;

  PROCESS_MEMORY_COUNTERS before = {};
  before.cb = sizeof before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);

  int result = 0;
  std::vector<double> times;
  for (int r = 0; r < (repeats > 0 ? repeats : 1); ++r) {
    if (platform) {
      const double seconds = PlatformHeldPass(files, buffer);
      if (seconds < 0) {
        std::fprintf(stderr, "bases_check_host: the platform's reads failed\n");
        return 2;
      }
      platformTimes.push_back(seconds);
    }
    if (!check) {
      times.push_back(0);
      continue;
    }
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
  const double best = *std::min_element(times.begin(), times.end());
  const double median = Median(times);
  if (!check) {
    std::printf("result 0 seconds 0 median_seconds 0 platform_seconds %.6f platform_median_seconds %.6f\n",
                *std::min_element(platformTimes.begin(), platformTimes.end()), Median(platformTimes));
    return 0;
  }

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
              "slots_before %lu slots_held %lu",
              result, best, median, static_cast<unsigned long>(before.WorkingSetSize),
              static_cast<unsigned long>(after.PeakWorkingSetSize),
              static_cast<unsigned long>(after.PeakPagefileUsage),
              static_cast<unsigned long>(mappedBefore), static_cast<unsigned long>(sampler.peak),
              static_cast<unsigned long>(mappedHeld), static_cast<unsigned long>(mappedAfterDone),
              static_cast<unsigned long>(slotsBefore), static_cast<unsigned long>(slotsHeld));
  if (platform) {
    // Each check beside the reference taken just before it, so that what
    // the machine's other work does to both cancels out.
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size(); ++i) ratios.push_back(times[i] / platformTimes[i]);
    std::printf(" platform_seconds %.6f platform_median_seconds %.6f ratio_min %.4f ratio_median %.4f",
                *std::min_element(platformTimes.begin(), platformTimes.end()), Median(platformTimes),
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
  }
  std::printf("\n");
  return result == 0 ? 0 : 1;
}
