// quarmel.dll: keeps a folder of signed database files ("bases") locked and
// verified while a host works with them.
//
// Order of calls, from one thread at a time: Quarmel_Init,
// Quarmel_SetMinimumSerial when the host keeps a serial, one
// Quarmel_LockAndCheckContext, any number of Quarmel_GetFullFileName (and of
// Quarmel_GetCheckFailure and Quarmel_GetRelease), Quarmel_Done.
// Quarmel_GetBuiltinKeyIds may be called at any time, and Quarmel_Cancel
// from any thread while a check runs. The bases that passed the check stay open with read-only
// sharing (others may read them, nobody may write, rename or delete them)
// until Quarmel_Done.
//
// After a failed check the bases that passed before the failing entry stay
// locked, and Quarmel_GetFullFileName finds them, until Quarmel_Done.
//
// std::wstring crosses this interface by reference, and the DLL writes into
// the host's output string with its own allocator, so a host may call these
// functions only when every one of these holds:
//   - it is compiled by GNU g++ for i686 mingw-w64 (not clang, not MSVC);
//   - its C runtime is msvcrt.dll (not a UCRT toolchain);
//   - its standard library is libstdc++ with the C++11 string ABI
//     (_GLIBCXX_USE_CXX11_ABI=1, the default);
//   - it does not replace the global operator new and operator delete, so
//     that a string the DLL grows the host can free, and the other way round.
// The CMake package checks the first three when a host is configured. Any
// other host, in C, C++ of another compiler or another language, uses
// quarmelc.dll and quarmelc.h, which carry no C++ object across.
#pragma once

#include <cstdint>
#include <string>

#include "quarmel_version.h"

#if defined(QUARMEL_BUILDING_DLL)
#define QUARMEL_API
#else
#define QUARMEL_API __declspec(dllimport)
#endif

// Opaque to the host; created by Quarmel_Init, ended by Quarmel_Done.
struct ToolContext;

// Supplies a block of at least size bytes, or null. Serves only the context
// record and one 4096-byte buffer per bases check.
typedef void*(__cdecl* AllocateCallback)(uint32_t size);
// Releases a block that the paired AllocateCallback returned.
typedef void(__cdecl* DeallocateCallback)(void* block);

// Result codes: the one vocabulary of this interface. The file layer's and
// the verification library's own results become these inside the DLL.
constexpr int kQuarmelOk = 0;
// Init: one callback without the other, or a null slot. LockAndCheck: null
// context or empty folder. GetFullFileName: null context.
constexpr int kQuarmelBadArgument = -1;
// Init: no memory for the context. LockAndCheck: no verification buffer.
constexpr int kQuarmelNoMemory = -2;
// The index or a listed base cannot be locked, or the check failed inside.
constexpr int kQuarmelLockFailed = -3;
// The index's or a base's signature does not verify, or a base's last
// signature line differs from the text that the index lists, or the index's
// release is expired, stale or malformed.
constexpr int kQuarmelBadSignature = -6;
// A base's size differs from the size that the index lists.
constexpr int kQuarmelBadSize = -7;
// GetFullFileName: no locked base has that name. GetRelease: no passed check.
constexpr int kQuarmelNotFound = -9;
// LockAndCheckContext: the host cancelled the check (Quarmel_Cancel, or a
// progress callback that answered nonzero); every base is unlocked.
constexpr int kQuarmelCancelled = -11;

// Called on the thread that runs Quarmel_LockAndCheckContext, never on
// another: after each base of the index has been decided, in index order
// whatever the worker count, with how many are decided and how many the
// index lists; the call after the last base has basesDone == basesTotal (an
// index that lists none gives one call with 0, 0). A check that fails stops
// at the failing base. Nonzero cancels the check.
typedef int(__stdcall* ProgressCallback)(void* user, uint32_t basesDone, uint32_t basesTotal);

extern "C" {

// Creates a context in *slot. Pass both callbacks or neither (the process
// heap is used then). 0, -1 or -2; on -2 *slot holds null.
QUARMEL_API int __cdecl Quarmel_Init(ToolContext** slot, AllocateCallback allocate,
                                     DeallocateCallback deallocate);

// Unlocks every base the context holds, releases it and nulls *slot. A null
// slot, or a slot that holds null, is ignored.
QUARMEL_API void __cdecl Quarmel_Done(ToolContext** slot);

// Verifies basesFolder\zeq.dnx and every base it lists, keeping the bases
// that pass locked. A repeated call on the same context first unlocks what
// the earlier one kept. 0, -1, -2, -3, -6, -7 or -11.
QUARMEL_API int __cdecl Quarmel_LockAndCheckContext(ToolContext* context,
                                                    const std::wstring& basesFolder);

// The full path of the locked base whose file name (name and extension; no
// folder part) is fileName, compared without regard to letter case as the
// platform's file names are: A to Z, and the letters of the system's ANSI
// code page by its upper-case map (LCMapStringA, LCMAP_UPPERCASE). When two
// locked bases have names that compare equal so, the one listed first wins.
// The path is absolute: the check makes its folder absolute once, as it
// starts, and locks what that path names, so a later change of the current
// folder leads nowhere else. 0 with fullPath set; -9 with fullPath emptied;
// -1 for a null context, fullPath untouched.
QUARMEL_API int __cdecl Quarmel_GetFullFileName(ToolContext* context, const std::wstring& fileName,
                                                std::wstring& fullPath);

// What decided the last failed check on this context: a reason word, a tab,
// and the full path of the file that decided it (nothing after the tab when
// no file did); empty after a passing check and before any check. The
// words, a fixed list that only ever grows:
//   bad-argument     the folder was empty or held a zero character (-1)
//   no-memory        no room for the folder's copy or the verification buffer (-2)
//   index-missing    the folder holds no index zeq.dnx (-3)
//   index-lock       the index exists but cannot be opened and locked (-3)
//   index-signature  the index does not verify with the built-in key (in a
//                    build with a strong key: or lacks its triple), or it
//                    cannot be read whole (-6)
//   index-read       kept for hosts that match it; no check gives it: the
//                    index is read once (-3)
//   base-missing     a listed base does not exist (-3)
//   base-lock        a listed base exists but cannot be opened and locked (-3)
//   base-size        a base's size differs from the listed size (-7)
//   base-signature   a base does not verify with the built-in key (or, in a
//                    build with a strong key, lacks its triple) (-6)
//   base-text        a base verifies but its last signature line's text is
//                    not the listed one (-6)
//   base-store       an accepted base found no room in the context (-3)
//   internal         a failure raised inside the check broke it off (-3)
//   index-entry      an entry of the verified index does not read as name,
//                    text and size, or its name does not decode exactly in
//                    the ANSI code page (-6)
//   index-too-large  the index is larger than any index may be (-3)
//   index-expired    the index's release is past its expiry by the system
//                    clock (-6)
//   index-stale      the index's release serial is below the minimum the host
//                    set, or it names no release while that minimum is above
//                    0 (-6)
//   index-release    the index's release section is malformed, or missing in
//                    a build with a strong key (-6)
//   cancelled        the host cancelled the check (-11)
//   base-descriptors  a listed base exists but the process holds as many open
//                    files as it may (under Wine each held base is one of
//                    the process's descriptors, `ulimit -n`) (-3)
// 0 with failure set; -1 for a null context, failure untouched; -2 when the
// text finds no room, failure emptied.
QUARMEL_API int __cdecl Quarmel_GetCheckFailure(ToolContext* context, std::wstring& failure);

// The 22-character identifiers of the built-in keys, as signature lines carry
// them, separated by single spaces; in a build with strong keys, a tab and
// the strong keys' identifiers, likewise separated, after them. 0 with ids
// set; -2 when the text finds no room, ids emptied.
QUARMEL_API int __cdecl Quarmel_GetBuiltinKeyIds(std::wstring& ids);

// How many threads verify the bases of the context's checks: 0 (what
// Quarmel_Init sets) chooses by the processor count, 1 keeps the check on
// the calling thread. Results, traces, locks and callbacks are the same for
// every count; the threads live only inside Quarmel_LockAndCheckContext. 0,
// or -1 for a null context.
QUARMEL_API int __cdecl Quarmel_SetWorkers(ToolContext* context, uint32_t workers);

// Freshness. An index may name its release in its signed content: a serial
// that each new release raises, and an expiry (UTC). A check refuses, as a
// bad index signature (-6), an index past its expiry and one whose serial is
// below the minimum set here; once the minimum is above 0, also an index
// that names no release. A host that keeps the highest serial it has seen
// (Quarmel_GetRelease after a passing check) and sets it before the next
// check refuses any earlier release put back in the folder.

// Sets the lowest serial that later checks on this context accept (0, the
// start value, accepts any). 0, or -1 for a null context.
QUARMEL_API int __cdecl Quarmel_SetMinimumSerial(ToolContext* context, uint64_t serial);

// The release of the index that the last check on this context passed:
// *serial its serial, *expires its expiry as a FILETIME (100 ns since
// 1601-01-01 UTC); both 0 for an index that names no release, *expires 0 for
// one that names no expiry. 0 after a passing check; -9 with both set to 0
// when the last check failed or none has run; -1 for a null context, nothing
// written. Either pointer may be null.
QUARMEL_API int __cdecl Quarmel_GetRelease(ToolContext* context, uint64_t* serial,
                                           uint64_t* expires);

// Progress and cancel. The callback (null: none, what Quarmel_Init sets) and
// its user value serve the later checks of the context. 0, or -1 for a null
// context.
QUARMEL_API int __cdecl Quarmel_SetProgress(ToolContext* context, ProgressCallback callback,
                                            void* user);

// Asks the check that runs on context to stop; callable from any thread
// while Quarmel_LockAndCheckContext runs. The check ends within one read
// chunk of each base being verified, unlocks every base (those that passed
// too), ends its threads and returns -11 with the failure word cancelled. A
// call when no check runs has no effect: each check starts uncancelled. 0,
// or -1 for a null context.
QUARMEL_API int __cdecl Quarmel_Cancel(ToolContext* context);

// Every failing base of a check, for a check program that reports them all;
// the result, the failure record, the traces up to the first failure, the
// bases kept and the lookups stay those of a check that stops at the first.
// With keepGoing not 0, later checks on context go on after the first base
// that fails (missing, unlockable, of another size or signature): each
// remaining base is locked, verified and unlocked again, never kept, and
// its failure traced as usual and recorded. 0, or -1 for a null context.
QUARMEL_API int __cdecl Quarmel_SetKeepGoing(ToolContext* context, int keepGoing);

// The failures of the last check on context, one line each ending in a line
// feed, as Quarmel_GetCheckFailure words them (word, tab, path): the first
// failure, then with keep-going each later failing base in list order.
// Empty after a passing check. 0 with failures set; -1 for a null context,
// failures untouched; -2 when the text finds no room, failures emptied.
QUARMEL_API int __cdecl Quarmel_GetCheckFailures(ToolContext* context, std::wstring& failures);

}  // extern "C"
