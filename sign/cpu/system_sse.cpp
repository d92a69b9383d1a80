#include "system_sse.h"

#include <atomic>

namespace {

enum SseAnswer : int { kUndecided, kAllowed, kRefused };

// Constant-initialised: nothing runs at load.
std::atomic<SseProbe> g_sseProbe{nullptr};
std::atomic<int> g_sseAnswer{kUndecided};

// Every x86-64 system saves the XMM registers (the ABI passes values in
// them); so does every other system this library builds for, except the
// oldest members of both 32-bit Windows families, which only a probe tells
// apart.
constexpr bool kAllowedWithoutProbe =
#if defined(_WIN32) && !defined(_WIN64)
    false;
#else
    true;
#endif

}  // namespace

void SetSseProbe(SseProbe probe) { g_sseProbe.store(probe, std::memory_order_relaxed); }

bool SystemAllowsSse() {
  int answer = g_sseAnswer.load(std::memory_order_relaxed);
  if (answer == kUndecided) {
    const SseProbe probe = g_sseProbe.load(std::memory_order_relaxed);
    const bool allowed = probe != nullptr ? probe() : kAllowedWithoutProbe;
    answer = allowed ? kAllowed : kRefused;
    g_sseAnswer.store(answer, std::memory_order_relaxed);
  }
  return answer == kAllowed;
}
