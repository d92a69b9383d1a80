#include "base_workers.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>

#include "check_failure.h"
#include "file_error.h"
#include "sign.h"
#include "win_handles.h"

namespace {

// The most threads one check runs, whatever count a host sets: 64, the
// platform's bound on the handles of one wait, which no system refuses.
constexpr uint32_t kMostWorkers = MAXIMUM_WAIT_OBJECTS;
// Bases held locked ahead of the commit, per thread: enough that no thread
// waits for the next base, few enough to keep handles and views bounded.
constexpr size_t kOpenAheadPerWorker = 4;
// Bases held locked ahead where the workers verify faster than the calling
// thread opens: what it opens while an idle worker naps (about 30 in a
// millisecond under Wine), with room to spare, so that it never verifies
// for want of a ring slot. Busy workers need only the four per thread,
// after which the calling thread verifies too.
constexpr size_t kOpenAheadOfNaps = 64;

// A verification block of one thread, from the ordinary heap.
using VerifyBlock = std::unique_ptr<uint8_t[]>;

VerifyBlock NewVerifyBlock() { return VerifyBlock(new (std::nothrow) uint8_t[kSignHandleBlockSize]); }

// Turns of a busy wait before a thread sleeps, longer than an open: under
// Wine every wait on a kernel object is a round trip to the server, queued
// behind the calling thread's opens, so a thread that will have work within
// an open's time keeps waiting rather than sleeps.
constexpr int kSpinsBeforeSleep = 50000;
// Where the workers verify faster than the calling thread opens, an idle
// worker naps rather than spins: a busy processor slows the others' opens
// (by a few percent here), and a plain sleep asks Wine's server nothing.
// The naps stop for good once one of them let more than half the ring
// fill, where the system's sleeps are too coarse for them; and after this
// many naps in a row without work the worker sleeps on its event.
constexpr DWORD kNapMillis = 1;
constexpr int kNapsBeforeSleep = 64;

// Bytes that keep apart what different threads write: no two such fields
// share a cache line (64 bytes on x86), where every write by one thread
// would take the line from the others.
constexpr size_t kLineApart = 64;

// One base of the ring with its verdict, on cache lines of its own.
struct RingSlot {
  ListedBase base;  // the open base's listed path and text
  BaseProgress progress;
  std::atomic<int32_t> verified{0};  // 1 once the base may be committed
  char apart[kLineApart];
};

// What the calling thread and the workers share during one check: a ring of
// one slot per base that may be open at once (base i in slot i % size), so
// the record stays small however long the list is. The calling thread fills
// a slot and then raises published; a worker claims the next position below
// published by moving claimed on, verifies the slot and marks it verified.
// A slot is used again only after its base was committed, which waits for
// its verification. The two events are set only for a thread that said it
// sleeps, so a busy check makes no kernel call per base. The counters each
// thread moves on every base are apart from each other.
struct SharedWork {
  std::unique_ptr<RingSlot[]> slots;
  size_t slotCount = 0;
  size_t workers = 0;                             // the threads running beside the calling one
  bool workersNap = false;                        // idle workers nap (kNapMillis) before they spin
  const std::atomic<int32_t>* cancel = nullptr;  // the context's: ends a verification early
  SignOptions options;                           // the context's keys and allocator
  ScopedHandle queued;    // auto-reset event: a base was queued for a sleeping worker
  ScopedHandle finished;  // auto-reset event: a base was verified for the sleeping caller
  char apartFromSettings[kLineApart];
  std::atomic<size_t> published{0};  // bases queued for verification, by the calling thread
  char apartFromPublished[kLineApart];
  std::atomic<size_t> claimed{0};  // of those, the ones a thread took
  char apartFromClaimed[kLineApart];
  std::atomic<int32_t> sleepingWorkers{0};
  std::atomic<int32_t> callerSleeping{0};
  std::atomic<int32_t> stop{0};
  char apartFromFlags[kLineApart];

  RingSlot& SlotOf(size_t position) { return slots[position % slotCount]; }

  // Whatever was opened and never committed is let go; the threads have
  // ended by now, so none of them reads through it.
  ~SharedWork() {
    for (size_t i = 0; i < slotCount; ++i) UnlockBaseFile(slots[i].progress.file);
  }
};

// One worker's view of the work: the shared record and its own block.
struct WorkerSeat {
  SharedWork* work;
  uint8_t* block;
};

// Takes the next queued position into position, or false when none waits.
bool ClaimQueued(SharedWork& work, size_t& position) {
  size_t next = work.claimed.load();
  while (next < work.published.load()) {
    if (work.claimed.compare_exchange_weak(next, next + 1)) {
      position = next;
      return true;
    }
  }
  return false;
}

// Verifies the base at a claimed position and tells a sleeping caller.
void VerifyClaimed(SharedWork& work, size_t position, void* block) {
  RingSlot& slot = work.SlotOf(position);
  VerifyOpenedBase(slot.progress, block, work.cancel, work.options);
  slot.verified.store(1);
  if (work.callerSleeping.load() != 0 && work.callerSleeping.exchange(0) != 0) {
    SetEvent(work.finished.Get());
  }
}

// Queues the base just opened into its slot, waking a worker only when one
// sleeps.
void Publish(SharedWork& work) {
  work.published.fetch_add(1);
  if (work.sleepingWorkers.load() != 0) SetEvent(work.queued.Get());
}

DWORD WINAPI RunWorker(void* argument) {
  const WorkerSeat seat = *static_cast<WorkerSeat*>(argument);
  SharedWork& work = *seat.work;
  int spins = 0;
  int naps = 0;
  // A worker naps only between bases: until its first, and after waking on
  // its event, the next base is close and it waits for it busily.
  bool napping = false;
  bool napsFit = work.workersNap;
  while (work.stop.load() == 0) {
    size_t position = 0;
    if (ClaimQueued(work, position)) {
      // More is queued than this thread takes: the next sleeper goes on.
      if (work.claimed.load() < work.published.load() && work.sleepingWorkers.load() != 0) {
        SetEvent(work.queued.Get());
      }
      VerifyClaimed(work, position, seat.block);
      spins = 0;
      naps = 0;
      napping = napsFit;
      continue;
    }
    if (napping && naps < kNapsBeforeSleep) {
      Sleep(kNapMillis);
      ++naps;
      if (work.published.load() - work.claimed.load() > work.slotCount / 2) {
        napsFit = false;
        napping = false;
      }
      continue;
    }
    if (++spins < kSpinsBeforeSleep) {
      YieldProcessor();
      continue;
    }
    // Said before the last look, so that a base queued meanwhile either is
    // seen here or sets the event.
    work.sleepingWorkers.fetch_add(1);
    if (work.claimed.load() >= work.published.load() && work.stop.load() == 0) {
      WaitForSingleObject(work.queued.Get(), INFINITE);
    }
    work.sleepingWorkers.fetch_sub(1);
    spins = 0;
    naps = 0;
    napping = false;
  }
  return 0;
}

// The started threads of a check; they are told to stop and waited for on
// every way out, before anything they read goes away.
struct WorkerThreads {
  SharedWork& work;
  std::vector<HANDLE> handles;

  ~WorkerThreads() { StopAll(); }

  void StopAll() {
    if (handles.empty()) return;
    work.stop.store(1);
    for (HANDLE thread : handles) {
      // One set per thread: each sleeper takes one and sees stop.
      SetEvent(work.queued.Get());
      while (WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) SetEvent(work.queued.Get());
      CloseHandle(thread);
    }
    handles.clear();
  }
};

// Where the calling thread asks for each base's size. Under Wine each query
// of the platform is a round trip to its server. Where the server runs on
// the calling thread's core it answers at once (a lock and its size take
// about 36 us here), and a worker's queries would wait behind the opens on
// that one core. Where it runs on another core every answer waits for that
// core to wake (about 105 us), and a worker asks for the size while the
// calling thread opens the next base. So the calling thread times its sized
// locks in runs of kTimedLocks, and locks the kUnsizedLocks bases after a
// run that was mostly slow without their sizes. That pays only where the
// calling thread's opens are what the check waits for (the workers nap);
// busy workers and systems without a high-resolution counter have every
// lock take its size.
constexpr uint32_t kTimedLocks = 16;
constexpr uint32_t kSlowLocksOfRun = 12;
constexpr uint32_t kUnsizedLocks = 240;
constexpr int64_t kSlowLockMicros = 70;

struct SizePacing {
  int64_t ticksPerSecond = 0;  // 0: no counter
  uint32_t unsizedLeft = 0;
  uint32_t timed = 0;
  uint32_t slow = 0;
};

bool gUnsizedForTest = false;

SizePacing NewSizePacing(bool workersNap) {
  SizePacing pacing;
  LARGE_INTEGER frequency;
  if (workersNap && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    pacing.ticksPerSecond = frequency.QuadPart;
  }
  return pacing;
}

int64_t PacingTicks() {
  LARGE_INTEGER now;
  return QueryPerformanceCounter(&now) ? now.QuadPart : 0;
}

// The lock of one base, timed into pacing when it took its size.
void OpenPaced(SizePacing& pacing, const ListedBase& base, BaseProgress& progress, size_t filesHeld) {
  if (pacing.unsizedLeft > 0 || gUnsizedForTest) {
    if (pacing.unsizedLeft > 0) --pacing.unsizedLeft;
    OpenListedBase(base, progress, filesHeld, LockSize::kLater);
    return;
  }
  const int64_t start = pacing.ticksPerSecond != 0 ? PacingTicks() : 0;
  OpenListedBase(base, progress, filesHeld, LockSize::kNow);
  if (pacing.ticksPerSecond == 0) return;
  const int64_t micros = (PacingTicks() - start) * 1000000 / pacing.ticksPerSecond;
  if (micros > kSlowLockMicros) ++pacing.slow;
  if (++pacing.timed < kTimedLocks) return;
  if (pacing.slow >= kSlowLocksOfRun) pacing.unsizedLeft = kUnsizedLocks;
  pacing.timed = 0;
  pacing.slow = 0;
}

// Tells the host's callback, on the calling thread, that done of the
// entries are decided; a nonzero answer raises the context's cancel flag.
void ReportProgress(ToolContext& context, size_t done, size_t total) {
  if (context.progress == nullptr) return;
  if (context.progress(context.progressUser, static_cast<uint32_t>(done),
                       static_cast<uint32_t>(total)) != 0) {
    context.cancel.store(1, std::memory_order_release);
  }
}

// False, with the check recorded as cancelled, once the host asked it to stop.
bool GoOn(ToolContext& context) {
  if (!CheckCancelled(context)) return true;
  SetCancelled(context);
  return false;
}

void CheckInTurn(ToolContext& context, const CheckFolder& folder,
                 const std::vector<BasesEntry>& entries, size_t first, void* block) {
  ListedBase base{};
  for (size_t i = first; i < entries.size(); ++i) {
    if (!GoOn(context)) return;
    FormListedBase(folder, entries[i], base);
    LockAndCheckBase(context, base, block);
    if (context.status != 0) return;
    ReportProgress(context, i + 1, entries.size());
  }
}

// The calling thread's part: it locks bases ahead, commits them in list
// order as they come back verified, and verifies a queued base itself only
// when it can lock no further ahead, so that a commit and the next open
// never wait behind its own hashing. Answers the number of bases committed;
// when a lock failed for want of descriptors the check is left undecided at
// that base (status 0), for the caller to judge once the threads are gone.
size_t CheckSideBySide(ToolContext& context, const CheckFolder& folder,
                       const std::vector<BasesEntry>& entries, SharedWork& work, void* block) {
  const size_t count = entries.size();
  const size_t window = work.slotCount;
  size_t opened = 0;
  size_t committed = 0;
  bool openingStopped = false;
  int spins = 0;
  SizePacing pacing = NewSizePacing(work.workersNap);
  for (;;) {
    if (!GoOn(context)) return committed;
    while (!openingStopped && opened < count && opened - committed < window) {
      RingSlot& slot = work.SlotOf(opened);
      FormListedBase(folder, entries[opened], slot.base);
      slot.progress = BaseProgress();
      slot.verified.store(0, std::memory_order_relaxed);
      OpenPaced(pacing, slot.base, slot.progress,
                context.lockedFiles->size() + (opened - committed) + work.workers);
      ++opened;
      if (slot.progress.outcome != 0) {
        // Nothing after a base that fails to open is ever committed; the
        // ring skips its position, which no thread claims.
        slot.verified.store(1);
        openingStopped = true;
        break;
      }
      Publish(work);
      // Another open costs less than the commit that waits: one more lock
      // ahead, unless the head is ready.
      if (work.SlotOf(committed).verified.load() != 0) break;
    }
    if (committed == opened) return committed;
    RingSlot& slot = work.SlotOf(committed);
    if (slot.verified.load() != 0) {
      if (slot.progress.lockError == FileError::TooManyFiles) return committed;
      CommitListedBase(context, slot.base, slot.progress);
      ++committed;
      if (context.status != 0) return committed;
      ReportProgress(context, committed, count);
      spins = 0;
      continue;
    }
    if (!openingStopped && opened < count && opened - committed < window) continue;
    size_t position = 0;
    if (ClaimQueued(work, position)) {
      VerifyClaimed(work, position, block);
      continue;
    }
    if (++spins < kSpinsBeforeSleep) {
      YieldProcessor();
      continue;
    }
    work.callerSleeping.store(1);
    if (slot.verified.load() == 0) WaitForSingleObject(work.finished.Get(), INFINITE);
    work.callerSleeping.store(0);
    spins = 0;
  }
}

// The shared record for count bases open at once, or null when it cannot
// be had.
std::unique_ptr<SharedWork> NewSharedWork(size_t count) {
  std::unique_ptr<SharedWork> work(new (std::nothrow) SharedWork());
  if (!work) return nullptr;
  work->slots.reset(new (std::nothrow) RingSlot[count]);
  if (!work->slots) return nullptr;
  work->slotCount = count;
  work->queued = ScopedHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  work->finished = ScopedHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  if (!work->queued.IsValid() || !work->finished.IsValid()) return nullptr;
  return work;
}

}  // namespace

void LockUnsizedForTest(bool always) { gUnsizedForTest = always; }

uint64_t VerifyMicrosFor(const std::vector<BasesEntry>& entries, bool strong) {
  if (entries.empty()) return 0;
  // The sizes are those listed, not yet checked: a guess that decides
  // only how fast the check is, never what it finds.
  uint64_t listed = 0;
  for (const BasesEntry& entry : entries) {
    if (entry.size > 0) listed += static_cast<uint64_t>(entry.size);
  }
  return (strong ? kStrongVerifyMicros : kLegacyVerifyMicros) +
         listed / entries.size() / kHashBytesPerMicro;
}

uint32_t WorkerCountFor(uint32_t requested, size_t baseCount, uint64_t verifyMicros) {
  uint32_t count = requested;
  if (count == 0 && baseCount != 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const uint32_t processors = info.dwNumberOfProcessors < kAutomaticMostWorkers
                                    ? info.dwNumberOfProcessors
                                    : kAutomaticMostWorkers;
    // The calling thread opens one base per open's time; enough workers
    // verify what it opens meanwhile.
    const uint64_t wanted = 1 + (verifyMicros + kOpenMicros - 1) / kOpenMicros;
    count = wanted < processors ? static_cast<uint32_t>(wanted) : processors;
  }
  if (count > kMostWorkers) count = kMostWorkers;
  if (count > baseCount) count = static_cast<uint32_t>(baseCount);
  return count == 0 ? 1 : count;
}

namespace {

void CheckBasesOnThreads(ToolContext& context, const std::vector<BasesEntry>& entries,
                         const CheckFolder& folder) {
  const uint64_t verifyMicros = VerifyMicrosFor(entries, context.keys.strongCount > 0);
  const uint32_t workers = WorkerCountFor(context.workers, entries.size(), verifyMicros);
  // Every block is taken here, before any thread starts, and given back
  // after they have all ended.
  std::vector<VerifyBlock> blocks;
  std::unique_ptr<SharedWork> work;
  if (workers > 1) {
    try {
      blocks.reserve(workers);
      for (uint32_t i = 0; i < workers; ++i) {
        blocks.push_back(NewVerifyBlock());
        if (!blocks.back()) break;
      }
    } catch (...) {
    }
    if (blocks.size() == workers && blocks.back()) {
      // Workers that verify faster than the calling thread opens are idle
      // between bases and nap: the ring then holds what it opens meanwhile.
      // Busy workers wait for the next base busily, since it is close.
      const bool workersNap = verifyMicros < kOpenMicros * (workers - 1);
      const size_t perThread = kOpenAheadPerWorker * workers;
      work = NewSharedWork(workersNap && perThread < kOpenAheadOfNaps ? kOpenAheadOfNaps : perThread);
      if (work) work->workersNap = workersNap;
    }
  }
  if (!work) {
    // On the calling thread alone; without a block each base takes one.
    if (blocks.empty() || !blocks.front()) {
      blocks.clear();
      blocks.push_back(NewVerifyBlock());
    }
    CheckInTurn(context, folder, entries, 0, blocks.front().get());
    return;
  }

  // The threads only read what is chosen here.
  SignChooseBodiesNow();
  work->cancel = &context.cancel;
  work->options = DriverOptions(context);
  std::vector<WorkerSeat> seats;
  WorkerThreads threads{*work, {}};
  try {
    seats.reserve(workers - 1);
    threads.handles.reserve(workers - 1);
  } catch (...) {
    CheckInTurn(context, folder, entries, 0, blocks.front().get());
    return;
  }
  for (uint32_t i = 1; i < workers; ++i) {
    seats.push_back(WorkerSeat{work.get(), blocks[i].get()});
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, RunWorker, &seats.back(), 0, &id);
    if (thread == nullptr) {
      // Nothing was queued yet: the threads that did start end at once.
      threads.StopAll();
      CheckInTurn(context, folder, entries, 0, blocks.front().get());
      return;
    }
    threads.handles.push_back(thread);
    ++work->workers;
  }
  const size_t committed = CheckSideBySide(context, folder, entries, *work, blocks.front().get());
  if (context.status != 0 || CheckCancelled(context) || committed == entries.size()) return;
  // A lock ahead failed for want of descriptors. Once the threads are gone
  // and nothing is held ahead, the process holds what a check on the
  // calling thread alone holds at that base: from there the check goes on
  // in turn, so that where it fails does not depend on the worker count.
  threads.StopAll();
  CheckInTurn(context, folder, entries, committed, blocks.front().get());
}

// For keepGoing: the bases after the first that failed, judged in turn on
// the calling thread, each unlocked again at once; their failures are
// recorded in laterFailures, and the first failure's status and record are
// put back afterwards. A base failure that passed the lock is the one kind
// after which the others are still worth judging.
void JudgeTheRest(ToolContext& context, const std::vector<BasesEntry>& entries,
                  const CheckFolder& folder) {
  // Bases are committed in list order until the first failure.
  const size_t failed = context.lockedFiles->size();
  const int status = context.status;
  CheckFailure first;
  first.reason = context.failure.reason;
  first.path.swap(context.failure.path);
  try {
    VerifyBlock block = NewVerifyBlock();
    ListedBase base{};
    for (size_t i = failed + 1; i < entries.size() && !CheckCancelled(context); ++i) {
      FormListedBase(folder, entries[i], base);
      BaseProgress progress;
      OpenListedBase(base, progress, context.lockedFiles->size(), LockSize::kNow);
      VerifyOpenedBase(progress, block.get(), &context.cancel, DriverOptions(context));
      context.status = 0;
      const bool passed = JudgeListedBase(context, base, progress);
      UnlockBaseFile(progress.file);
      if (!passed && context.status != kQuarmelCancelled) {
        context.laterFailures.push_back(context.failure);
      }
    }
  } catch (...) {
    // What the first failure decided stands; the list ends where room did.
  }
  context.status = status;
  context.failure.reason = first.reason;
  context.failure.path.swap(first.path);
}

bool IsBaseFailure(CheckFailureReason reason) {
  switch (reason) {
    case CheckFailureReason::BaseMissing:
    case CheckFailureReason::BaseLock:
    case CheckFailureReason::BaseSize:
    case CheckFailureReason::BaseSignature:
    case CheckFailureReason::BaseText:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CheckListedBases(ToolContext& context, const std::vector<BasesEntry>& entries) {
  // Every listed path starts with the same folder, normalised once.
  const CheckFolder folder = CheckFolderOf(*context.basesFolder);
  // Room to keep every base, taken before any is locked, so that keeping
  // one costs no allocation; without it the check fails at its first base.
  try {
    context.lockedFiles->reserve(entries.size());
  } catch (...) {
    ListedBase first{};
    FormListedBase(folder, entries.front(), first);
    RecordCheckOutcome(context, CheckOutcome::BaseStore, first.fullPath);
    return;
  }
  if (entries.empty()) {
    ReportProgress(context, 0, 0);
  } else {
    CheckBasesOnThreads(context, entries, folder);
  }
  if (context.keepGoing && IsBaseFailure(context.failure.reason)) {
    JudgeTheRest(context, entries, folder);
  }
  // A nonzero answer to the last report cancels too. Every thread has ended
  // and every base opened ahead is let go by now; a cancelled check keeps
  // nothing.
  if (context.status == 0 && CheckCancelled(context)) SetCancelled(context);
  if (context.status == kQuarmelCancelled) UnlockAllBases(context);
}
