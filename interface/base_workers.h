// The bases of one check verified side by side on worker threads, with
// everything a host can see kept in list order.
#pragma once

#include <cstdint>
#include <vector>

#include "bases_check.h"
#include "tool_context.h"

// Threads the automatic count stops at.
constexpr uint32_t kAutomaticMostWorkers = 8;
// The automatic count's estimates, in microseconds of this kind of machine
// under Wine: a base's open and size on the calling thread when Wine's
// server answers at once (35; three times that when the server is busy
// elsewhere, where the workers it pays for only wait), and a base's
// verification, its fixed part by build (the 512-bit check; with a strong
// key in force the Ed25519 check and SHA-256 too, on the processor's
// fastest bodies) and its hashing by size. A count one short of these
// leaves the calling thread waiting for a verification it could have
// opened past; one more only adds threads that wait.
constexpr uint64_t kOpenMicros = 35;
constexpr uint64_t kLegacyVerifyMicros = 20;
constexpr uint64_t kStrongVerifyMicros = 50;
constexpr uint64_t kHashBytesPerMicro = 1500;

// Test seam: while always is true, the calling thread of a check on
// threads locks every base without its size, as it does where Wine's
// server answers slowly. Not exported from the DLL.
void LockUnsizedForTest(bool always);

// A base's verification by the estimates above, in microseconds: the fixed
// part by build and the hashing of the mean listed size (0 for no bases).
uint64_t VerifyMicrosFor(const std::vector<BasesEntry>& entries, bool strong);

// The threads a check of baseCount bases uses, the calling thread counted:
// requested, or for 0 the calling thread and as many workers as verify, in
// verifyMicros a base (VerifyMicrosFor), the bases it opens in the time it
// opens them (at most the processors and kAutomaticMostWorkers); never more
// than there are bases, nor than one wait can watch.
uint32_t WorkerCountFor(uint32_t requested, size_t baseCount, uint64_t verifyMicros);

// Checks the bases in list order and records the outcome in context exactly
// as LockAndCheckBase on each in turn does, up to the first that fails:
// status, lockedFiles, the traces. The calling thread locks, commits and
// traces; the other threads only verify bases it has locked, at most a few
// ahead of the commit, and ask for the size of those it locked without it.
// A base opened ahead of a failure is unlocked again untraced. Every thread has ended and every block is back before it
// returns; when a thread, a wait object or a block cannot be had, the whole
// check runs on the calling thread. Raises what the steps raise, after the
// threads have ended.
// Each base's listed path is formed from the context's folder as it is
// opened, so a long list costs no more than its parsed entries.
// The host's progress callback is called on the calling thread after each
// commit, in list order (once with 0, 0 for an empty list). Once the
// context's cancel flag is up (Quarmel_Cancel, or a nonzero answer of the
// callback) no base is opened or committed any more, the verifications
// running end before their next read chunk, and the check ends with -11
// and every base unlocked, those committed before included. Room to keep
// every base is taken first: without it the check fails at the first base,
// before any is locked, as when a base cannot be kept (-3, "base-store").
void CheckListedBases(ToolContext& context, const std::vector<BasesEntry>& entries);
