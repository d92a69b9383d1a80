// The one way a primitive with faster bodies on processor extensions picks
// its body: a table of its bodies, portable first and each later one faster,
// each with what it needs of the processor and the system; the fastest one
// this machine runs is chosen once, at the first call or when
// SignChooseBodiesNow() makes every choice at once.
#pragma once

#include <atomic>
#include <cstddef>

// What a body needs beyond the baseline processor.
enum class BodyNeed { kNothing, kSse41, kShaExtensions, kAvx2 };

// True where this processor and system run bodies of that need. Reads
// ReadCpuFeatures(), so the SSE gate's answer comes first.
bool ProcessorRuns(BodyNeed need);

// A body compiled only for x86 targets, and absent (nullptr) elsewhere.
#if defined(__i386__) || defined(__x86_64__)
#define QUARMEL_X86_BODY(body) body
#else
#define QUARMEL_X86_BODY(body) nullptr
#endif

// One row of a primitive's table of bodies.
template <typename Function>
struct BodyEntry {
  const char* name;
  BodyNeed need;
  Function function;  // nullptr where this target lacks the body
};

// Constant-initialised: nothing runs at load. The choice is made without a
// lock or an allocation; threads racing on it store the same value. Tests
// may store any offered body in chosen while nothing else calls it.
template <typename Function, size_t kCount>
struct BodyChoice {
  BodyEntry<Function> bodies[kCount];
  std::atomic<Function> chosen;  // nullptr until chosen
};

// Body index's function, or nullptr where this processor or system lacks
// what it needs.
template <typename Function, size_t kCount>
Function OfferedBody(const BodyChoice<Function, kCount>& choice, size_t index) {
  const BodyEntry<Function>& body = choice.bodies[index];
  return body.function != nullptr && ProcessorRuns(body.need) ? body.function : nullptr;
}

// The fastest body this processor and system run.
template <typename Function, size_t kCount>
Function FastestBody(const BodyChoice<Function, kCount>& choice) {
  for (size_t index = kCount; index-- > 1;) {
    const Function offered = OfferedBody(choice, index);
    if (offered != nullptr) return offered;
  }
  return choice.bodies[0].function;
}

// Makes the choice now unless it is made (or a test stored a body), and
// returns the chosen body.
template <typename Function, size_t kCount>
Function ChooseBodyNow(BodyChoice<Function, kCount>& choice) {
  Function chosen = nullptr;
  const Function fastest = FastestBody(choice);
  if (choice.chosen.compare_exchange_strong(chosen, fastest, std::memory_order_relaxed)) {
    return fastest;
  }
  return chosen;
}

// The body to call: the chosen one, chosen now at the first call.
template <typename Function, size_t kCount>
inline Function ChosenBody(BodyChoice<Function, kCount>& choice) {
  const Function chosen = choice.chosen.load(std::memory_order_relaxed);
  return chosen != nullptr ? chosen : ChooseBodyNow(choice);
}
