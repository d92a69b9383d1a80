#include <sys/resource.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "flushed_jobs.h"
#include "test_files.h"

namespace {

// The process's descriptor limit lowered for a test, so that rounds are
// short, and put back afterwards.
struct LoweredDescriptorLimit {
  struct rlimit saved = {};
  explicit LoweredDescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved);
    struct rlimit lowered = saved;
    lowered.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~LoweredDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

// Every new file of a round is written before any of the round is flushed,
// the round before is flushed whole by then, done sees each file flushed and
// in order, and the first failed write (or a done that says stop) ends the
// run there, whatever the jobs count.
TEST(RunFlushedInOrder, WritesARoundThenFlushesItAndHandsFilesOverInOrder) {
  const LoweredDescriptorLimit limit(64);
  const size_t round = FlushRoundSize(64);
  ASSERT_LT(round, 20u);
  constexpr size_t kFiles = 50;
  const struct {
    size_t failAt, stopAt;  // kFiles: none
  } cases[] = {{kFiles, kFiles}, {round + 3, kFiles}, {kFiles, 5}, {0, kFiles}};
  for (unsigned jobs : {1u, 4u}) {
    for (const auto& c : cases) {
      ScratchFolder dir;
      std::vector<std::unique_ptr<TempFile>> temps(kFiles);
      std::mutex lock;
      std::vector<size_t> written, handed;
      bool orderKept = true;
      RunFlushedInOrder(
          kFiles, jobs,
          [&](size_t i) {
            const size_t start = i / round * round;
            {
              std::lock_guard<std::mutex> hold(lock);
              written.push_back(i);
              for (size_t j = 0; j < kFiles; ++j)
                if (temps[j] && temps[j]->path.empty() == (j < start)) {
                  ADD_FAILURE() << "writing " << i << ": " << j << (j < start ? " unflushed" : " flushed");
                  orderKept = false;
                }
            }
            if (i == c.failAt) return WrittenFile{nullptr, true};
            if (i % 7 == 3) return WrittenFile();  // a file that needs no new one
            auto temp = std::make_unique<TempFile>();
            std::string problem;
            EXPECT_TRUE(CreateTempBeside(dir / ("f" + std::to_string(i)), 0644, temp.get(), &problem)) << problem;
            EXPECT_TRUE(WriteAll(temp->fd.Get(), "x", 1, &problem)) << problem;
            std::lock_guard<std::mutex> hold(lock);
            temps[i] = std::move(temp);
            return WrittenFile{temps[i].get(), false};
          },
          [&](size_t i, const std::string& flushProblem) {
            EXPECT_TRUE(flushProblem.empty()) << flushProblem;
            if (temps[i]) {
              EXPECT_FALSE(temps[i]->path.empty()) << i;
            }
            handed.push_back(i);
            return i < c.stopAt;
          });
      const size_t last = std::min(c.failAt, c.stopAt);
      std::vector<size_t> expected;
      for (size_t i = 0; i <= last && i < kFiles; ++i) expected.push_back(i);
      EXPECT_EQ(handed, expected) << jobs << " " << c.failAt << " " << c.stopAt;
      EXPECT_TRUE(orderKept) << jobs << " " << c.failAt << " " << c.stopAt;
      // Nothing of a later round is written once the run ends.
      for (size_t i : written) EXPECT_LT(i / round, last / round + 1) << i;
      if (jobs == 1) {
        for (size_t i : written) EXPECT_LE(i, c.failAt);
      }
    }
  }
}

}  // namespace
