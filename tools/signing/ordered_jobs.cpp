#include "ordered_jobs.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sign.h"

unsigned AllCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// How far work may run ahead of done, in multiples of the job count.
constexpr size_t kAheadPerJob = 4;

struct Shared {
  std::mutex lock;
  std::condition_variable finishedOne;  // done waits for its next i
  std::condition_variable room;         // work waits to run ahead
  size_t next = 0;       // the next i to start
  size_t handedOut = 0;  // every i below was given to done
  bool stop = false;
  bool doneWaits = false;     // the calling thread sleeps until handedOut finishes
  size_t workersWaiting = 0;  // workers asleep for room
  std::vector<char> finished;
};

void Worker(Shared* shared, size_t count, size_t ahead, const std::function<void(size_t)>& work) {
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> hold(shared->lock);
      auto ready = [&] { return shared->stop || shared->next >= count || shared->next < shared->handedOut + ahead; };
      if (!ready()) {
        ++shared->workersWaiting;
        shared->room.wait(hold, ready);
        --shared->workersWaiting;
      }
      if (shared->stop || shared->next >= count) return;
      i = shared->next++;
    }
    work(i);
    bool awaited;
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->finished[i] = 1;
      awaited = shared->doneWaits && i == shared->handedOut;
    }
    if (awaited) shared->finishedOne.notify_one();
  }
}

}  // namespace

void RunInOrder(size_t count, unsigned jobs, const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& done) {
  const size_t threads = std::min<size_t>(std::max(1u, jobs), count);
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) {
      work(i);
      if (!done(i)) return;
    }
    return;
  }
  // The library makes its choices of body on first use: made here, before
  // any job could race another to them.
  SignChooseBodiesNow();
  // done takes every finished i in a row at once, and the workers waiting
  // for room wake once half of it is free, not once an i: work that takes
  // little time then costs few wake-ups.
  const size_t ahead = threads * kAheadPerJob;
  Shared shared;
  shared.finished.assign(count, 0);
  std::vector<std::thread> pool;
  auto stopAndJoin = [&] {
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      shared.stop = true;
    }
    shared.room.notify_all();
    for (std::thread& thread : pool) thread.join();
  };
  pool.reserve(threads);
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back(Worker, &shared, count, ahead, std::cref(work));
  try {
    for (size_t i = 0; i < count;) {
      size_t ready;
      {
        std::unique_lock<std::mutex> hold(shared.lock);
        if (!shared.finished[i]) {
          shared.doneWaits = true;
          shared.finishedOne.wait(hold, [&] { return shared.finished[i] != 0; });
          shared.doneWaits = false;
        }
        ready = i;
        while (ready < count && shared.finished[ready]) ++ready;
      }
      bool goOn = true;
      for (; i < ready && goOn; ++i) goOn = done(i);
      bool wake;
      {
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.handedOut = i;
        if (!goOn) shared.stop = true;
        wake = shared.workersWaiting > 0 && (!goOn || shared.next - shared.handedOut <= ahead / 2);
      }
      if (wake) shared.room.notify_all();
      if (!goOn) break;
    }
  } catch (...) {
    stopAndJoin();
    throw;
  }
  stopAndJoin();
}
