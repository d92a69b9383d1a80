#include "flushed_jobs.h"

#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "ordered_jobs.h"

namespace {

// A round's files stay few enough that a failure wastes little work and the
// temporaries of a round fit in memory many times over.
constexpr size_t kMostInRound = 4096;
constexpr size_t kFewestInRound = 16;
// Descriptors kept for everything else the process holds or opens meanwhile
// (the files being read, key files, a token's module).
constexpr unsigned long long kDescriptorsKept = 256;

}  // namespace

size_t FlushRoundSize(unsigned long long descriptorLimit) {
  const unsigned long long spare =
      descriptorLimit > 2 * kDescriptorsKept ? descriptorLimit - kDescriptorsKept : descriptorLimit / 2;
  return static_cast<size_t>(std::clamp<unsigned long long>(spare / 2, kFewestInRound, kMostInRound));
}

void RunFlushedInOrder(size_t count, unsigned jobs, const std::function<WrittenFile(size_t)>& write,
                       const std::function<bool(size_t, const std::string&)>& done) {
  struct rlimit limit = {};
  const unsigned long long descriptors =
      getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : kMostInRound * 2;
  const size_t round = FlushRoundSize(descriptors);
  std::vector<WrittenFile> written;
  std::vector<std::string> problems;
  for (size_t start = 0; start < count; start += round) {
    const size_t size = std::min(round, count - start);
    written.assign(size, WrittenFile());
    problems.assign(size, std::string());
    // The round ends after the first failed write, in order of i.
    size_t ends = size;
    RunInOrder(
        size, jobs, [&](size_t k) { written[k] = write(start + k); },
        [&](size_t k) {
          if (!written[k].failed) return true;
          ends = k + 1;
          return false;
        });
    // Flushed on every job, named here in order: names in one folder queue
    // on its lock, and this naming overlaps the flushes still running.
    bool goOn = true;
    RunInOrder(
        ends, jobs,
        [&](size_t k) {
          if (written[k].temp != nullptr && !written[k].failed) SyncTemp(written[k].temp, &problems[k]);
        },
        [&](size_t k) {
          if (written[k].temp != nullptr && !written[k].failed && problems[k].empty())
            NameAndCloseTemp(written[k].temp, &problems[k]);
          return goOn = done(start + k, problems[k]);
        });
    if (!goOn || ends < size) return;
  }
}
