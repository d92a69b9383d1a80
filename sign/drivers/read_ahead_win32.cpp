#include "read_ahead_win32.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "content_hash.h"
#include "sign_drivers_internal.h"

namespace {

// A chunk passes from the reader to the hasher and back by its state.
enum ChunkState : int32_t { kFree, kFilled, kFailed };

struct AheadChunk {
  uint8_t* bytes;
  int count;
  std::atomic<int32_t> state{kFree};
};

// What the two threads share. The reader fills the chunks in turn, from
// offset 0 on, each once the hasher has given it back; the hasher takes them
// in the same turn. quit tells the reader that no chunk will be given back.
struct ReadAhead {
  FileSource source;  // the reader's own, its file pointer unknown at the start
  int contentLength;
  int chunkSize;
  AheadChunk chunks[2];
  std::atomic<int32_t> quit{0};
};

// A wait's turns: a busy wait first, then yields of the processor, then
// sleeps. A chunk's read or hash takes tens of microseconds from the page
// cache, and under Wine a wait on a kernel object is a round trip to the
// server; a read from the disk takes milliseconds, which a sleep's
// granularity does not lengthen noticeably.
constexpr int kSpinsBeforeYield = 2000;
constexpr int kTurnsBeforeSleep = kSpinsBeforeYield + 2000;

// Waits until done() holds; false once quit was raised first.
template <typename Done>
bool WaitFor(const std::atomic<int32_t>* quit, Done done) {
  for (int turns = 0; !done(); ++turns) {
    if (quit != nullptr && quit->load(std::memory_order_acquire) != 0) return false;
    if (turns < kSpinsBeforeYield) {
      YieldProcessor();
    } else {
      Sleep(turns < kTurnsBeforeSleep ? 0 : 1);
    }
  }
  return true;
}

DWORD WINAPI ReadChunks(void* argument) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(argument);
  bool ok = true;
  for (int offset = 0, turn = 0; offset < ahead.contentLength; offset += ahead.chunkSize, ++turn) {
    AheadChunk& chunk = ahead.chunks[turn % 2];
    if (!WaitFor(&ahead.quit, [&] { return chunk.state.load(std::memory_order_acquire) == kFree; })) {
      return 0;
    }
    const int left = ahead.contentLength - offset;
    chunk.count = left < ahead.chunkSize ? left : ahead.chunkSize;
    ok = ok && ReadFileAt(&ahead.source, offset, chunk.bytes, chunk.count);
    chunk.state.store(ok ? kFilled : kFailed, std::memory_order_release);
    if (!ok) return 0;
  }
  return 0;
}

// The reader is told to stop and waited for on every way out, before the
// chunks it fills go away.
struct ReaderThread {
  ReadAhead& ahead;
  HANDLE thread;
  ~ReaderThread() {
    ahead.quit.store(1, std::memory_order_release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
};

}  // namespace

int HashReadingAhead(FileSource* source, ContentHash* hash, int contentLength, uint8_t* chunk,
                     int chunkSize, const std::atomic<int32_t>* stop,
                     const SignAllocator* allocator) {
  const std::unique_ptr<void, SignHookRelease> second(
      SignAllocate(allocator, static_cast<size_t>(chunkSize)), SignHookRelease{allocator});
  if (!second) return kSignNoReadAhead;
  ReadAhead ahead;
  ahead.source = *source;
  ahead.source.position = -1;
  ahead.contentLength = contentLength;
  ahead.chunkSize = chunkSize;
  ahead.chunks[0].bytes = chunk;
  ahead.chunks[1].bytes = static_cast<uint8_t*>(second.get());
  DWORD id = 0;
  const HANDLE thread = CreateThread(nullptr, 0, ReadChunks, &ahead, 0, &id);
  if (thread == nullptr) return kSignNoReadAhead;
  // The reader moves the file pointer from here on.
  source->position = -1;
  const ReaderThread reader{ahead, thread};
  for (int offset = 0, turn = 0; offset < contentLength; offset += chunkSize, ++turn) {
    if (stop != nullptr && stop->load(std::memory_order_acquire) != 0) return SignCancelled;
    AheadChunk& next = ahead.chunks[turn % 2];
    WaitFor(nullptr, [&] { return next.state.load(std::memory_order_acquire) != kFree; });
    if (next.state.load(std::memory_order_acquire) == kFailed) return SignCannotRead;
    ContentHashUpdate(hash, next.bytes, next.count);
    next.state.store(kFree, std::memory_order_release);
  }
  ContentHashFinal(hash);
  return SignOk;
}
