/* quarmelc.dll: the C interface of quarmel.dll, for hosts that are not built
   by quarmel.dll's own compiler: C or C++ of any Windows compiler (MSVC,
   clang, g++), Delphi, Visual Basic, C# or Python through ctypes.

   The functions use __stdcall and are exported under their plain names
   (QuarmelC_Init, not _QuarmelC_Init@12), like the Win32 API, so that
   ctypes.windll, Delphi's stdcall and Visual Basic's Declare find them. Only
   pointers, integers and the host's own buffers cross: no C++ object, no
   exception, and no block that one side allocates and the other frees.
   Strings are UTF-16 (wchar_t, 16 bits on Windows) ending in a zero.

   Order of calls, from one thread at a time: QuarmelC_Init,
   QuarmelC_SetMinimumSerial when the host keeps a serial,
   QuarmelC_SetWorkers and QuarmelC_SetProgress when wanted, one
   QuarmelC_LockAndCheck, any number of QuarmelC_GetFullFileName,
   QuarmelC_GetFailure and QuarmelC_GetRelease, QuarmelC_Done. QuarmelC_GetBuiltinKeyId takes any
   live context; QuarmelC_GetVersion may be called at any time, and
   QuarmelC_Cancel from any thread while QuarmelC_LockAndCheck runs. The bases that pass the check stay open with read-only
   sharing (others may read them; nobody may write, rename or delete them)
   until QuarmelC_Done. After a failed check the bases that passed before the
   failing entry stay locked and findable until QuarmelC_Done.

   Plain C89; link with libquarmelc.dll.a (mingw) or quarmelc.lib (MSVC-style
   linkers), or load the DLL with LoadLibrary and GetProcAddress by name. */
#ifndef QUARMELC_H
#define QUARMELC_H

#include <stddef.h> /* wchar_t */

#include "quarmel_version.h"

#if defined(QUARMELC_BUILDING_DLL)
#define QUARMELC_API
#else
#define QUARMELC_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the host; created by QuarmelC_Init, ended by QuarmelC_Done. */
typedef struct ToolContext ToolContext;

/* The host's allocator, both __cdecl: supplies a block of at least size bytes
   (a 32-bit count), or null; and releases a block the first one returned.
   They serve only the context record and one 4096-byte buffer per check. */
typedef void*(__cdecl* QuarmelC_AllocateCallback)(unsigned long size);
typedef void(__cdecl* QuarmelC_DeallocateCallback)(void* block);

/* Result codes: the C interface's one vocabulary. Each has the value of
   quarmel.dll's code of the same meaning, which the C layer checks when it
   is built; QUARMELC_BUFFER_TOO_SMALL is this interface's own. */
#define QUARMELC_OK 0
/* A null or empty argument, or one callback without the other. */
#define QUARMELC_BAD_ARGUMENT (-1)
/* The allocator returned null (for the context, or the check's buffer). */
#define QUARMELC_NO_MEMORY (-2)
/* The index or a listed base cannot be locked, or the check failed inside. */
#define QUARMELC_LOCK_FAILED (-3)
/* The index's or a base's signature does not verify, or a base's last
   signature line differs from the text that the index lists, or the index's
   release is expired, stale or malformed. */
#define QUARMELC_BAD_SIGNATURE (-6)
/* A base's size differs from the size that the index lists. */
#define QUARMELC_BAD_SIZE (-7)
/* No locked base has the name asked for; no passed check has a release. */
#define QUARMELC_NOT_FOUND (-9)
/* The buffer cannot take the path and its terminating zero. */
#define QUARMELC_BUFFER_TOO_SMALL (-10)
/* The host cancelled the check (QuarmelC_Cancel, or a progress callback
   that answered nonzero); every base is unlocked. */
#define QUARMELC_CANCELLED (-11)

/* The host's progress callback, __stdcall: see QuarmelC_SetProgress. */
typedef int(__stdcall* QuarmelC_ProgressCallback)(void* user, unsigned long basesDone,
                                                   unsigned long basesTotal);

/* Creates a context in *slot. Pass both callbacks or neither (then the
   process heap serves). QUARMELC_OK; QUARMELC_BAD_ARGUMENT for a null slot or
   one callback alone, *slot untouched; QUARMELC_NO_MEMORY when the allocator
   gave null, *slot null. */
QUARMELC_API int __stdcall QuarmelC_Init(ToolContext** slot, QuarmelC_AllocateCallback allocate,
                                         QuarmelC_DeallocateCallback deallocate);

/* Unlocks every base the context holds, releases the context through the
   deallocate callback it was made with, and stores null in *slot. A null
   slot, or a slot that holds null, is ignored. */
QUARMELC_API void __stdcall QuarmelC_Done(ToolContext** slot);

/* Verifies basesFolder\zeq.dnx and every base it lists, in order, keeping
   each base that passes locked; the first base that fails ends the check.
   A repeated call on the same context first unlocks what the earlier one
   kept. A relative folder is made absolute once, as the check starts,
   against the current folder of that moment: the check locks what that
   absolute path names, and the lookup hands out absolute paths.
   QUARMELC_OK, or QUARMELC_BAD_ARGUMENT (null context, null or empty
   folder), QUARMELC_NO_MEMORY, QUARMELC_LOCK_FAILED, QUARMELC_BAD_SIGNATURE,
   QUARMELC_BAD_SIZE, QUARMELC_CANCELLED. */
QUARMELC_API int __stdcall QuarmelC_LockAndCheck(ToolContext* context, const wchar_t* basesFolder);

/* The full (absolute) path of the locked base whose file name (name and
   extension; no folder part) is fileName, compared without regard to letter
   case as Windows compares file names: A to Z, and the letters of the
   system's ANSI code page by that code page's upper-case map (LCMapStringA
   with LCMAP_UPPERCASE, on every Windows family). A name the ANSI code page
   cannot carry exactly matches no base. When two locked bases have names
   that compare equal so, the one listed first in the index wins.
   - QUARMELC_OK: buffer holds the path and its terminating zero.
   - QUARMELC_BUFFER_TOO_SMALL: capacity (in wchar_t, the zero included) is
     less than the path needs; buffer[0] is zero when capacity is at least 1.
     Call again with a buffer of *needed characters. A size query passes a
     null buffer and capacity 0.
   - QUARMELC_NOT_FOUND: no locked base has that name; buffer[0] is zero when
     capacity is at least 1.
   - QUARMELC_BAD_ARGUMENT: null context, null fileName, or a null buffer with
     a capacity above 0; nothing is written.
   *needed, when needed is not null, receives the number of characters of the
   path with its terminating zero on QUARMELC_OK and QUARMELC_BUFFER_TOO_SMALL
   and is left as it was otherwise. */
QUARMELC_API int __stdcall QuarmelC_GetFullFileName(ToolContext* context, const wchar_t* fileName,
                                                    wchar_t* buffer, unsigned long capacity,
                                                    unsigned long* needed);

/* What decided a failed check, the built-in keys and the version. The two
   text functions keep the buffer contract of QuarmelC_GetFullFileName:
   QUARMELC_OK with the text and its zero; QUARMELC_BUFFER_TOO_SMALL with
   *needed (the text's length with its zero) and buffer[0] zero when capacity
   is at least 1; QUARMELC_BAD_ARGUMENT for a null context or a null buffer
   with a capacity above 0, nothing written; QUARMELC_NO_MEMORY when the text
   finds no room, buffer[0] zero. */

/* After a failed QuarmelC_LockAndCheck on context: a reason word, a tab,
   and the full path of the file that decided the failure (nothing after the
   tab when no file did). After a passing check, and before any check, an
   empty string. The words, a fixed list that later versions only extend,
   with the result code the check gave:
     bad-argument     the folder was null, empty or held a zero (-1)
     no-memory        no room for the folder's copy or the verification
                      buffer (-2)
     index-missing    the folder holds no index zeq.dnx (-3)
     index-lock       the index exists but cannot be opened and locked (-3)
     index-signature  the index does not verify with the built-in key (in a
                      build with a strong key: or lacks that key's triple),
                      or it cannot be read whole (-6)
     index-read       kept for hosts that match it; no check gives it: the
                      index is read once (-3)
     base-missing     a listed base does not exist (-3)
     base-lock        a listed base exists but cannot be opened and locked,
                      usually because another process holds it (-3)
     base-size        a base's size differs from the listed size (-7)
     base-signature   a base does not verify with the built-in key (or, in a
                      build with a strong key, lacks that key's triple) (-6)
     base-text        a base verifies but its last signature line's text is
                      not the one the index lists (-6)
     base-store       an accepted base found no room in the context (-3)
     internal         a failure raised inside the check broke it off (-3)
     index-entry      an entry of the verified index does not read as name,
                      text and size, or its name does not decode exactly in
                      the ANSI code page (-6)
     index-too-large  the index is larger than any index may be (-3)
     index-expired    the index's release is past its expiry by the system
                      clock (-6)
     index-stale      the index's release serial is below the minimum set
                      with QuarmelC_SetMinimumSerial, or it names no release
                      while that minimum is above 0 (-6)
     index-release    the index's release section is malformed, or missing
                      in a build with a strong key (-6)
     cancelled        the host cancelled the check (-11)
     base-descriptors  a listed base exists but the process holds as many
                      open files as it may (under Wine each held base is one
                      of the process's descriptors, `ulimit -n`) (-3) */
QUARMELC_API int __stdcall QuarmelC_GetFailure(ToolContext* context, wchar_t* buffer,
                                               unsigned long capacity, unsigned long* needed);

/* The 22-character identifiers of the keys built into quarmel.dll, as the
   signature lines it accepts name them, separated by single spaces (more
   than one while keys are rotated); in a build with strong keys, a tab and
   the strong keys' identifiers, likewise separated, after them. */
QUARMELC_API int __stdcall QuarmelC_GetBuiltinKeyId(ToolContext* context, wchar_t* buffer,
                                                    unsigned long capacity, unsigned long* needed);

/* Freshness. An index may name its release in its signed content: a serial
   that each new release raises, and an expiry (UTC). A check refuses with
   QUARMELC_BAD_SIGNATURE an index past its expiry and one whose serial is
   below the host's minimum; once that minimum is above 0, also an index
   that names no release. A host that stores the highest serial it has seen
   (QuarmelC_GetRelease after a passing check) and sets it before the next
   check refuses any earlier release put back in the folder. 64-bit values
   cross as two 32-bit halves, high and low. */

/* The lowest serial, high * 2^32 + low, that later checks on context accept
   (0, the start value, accepts any). QUARMELC_OK, or QUARMELC_BAD_ARGUMENT
   for a null context. */
QUARMELC_API int __stdcall QuarmelC_SetMinimumSerial(ToolContext* context, unsigned long high,
                                                     unsigned long low);

/* The release of the index that the last QuarmelC_LockAndCheck on context
   passed: its serial, and its expiry as a FILETIME (100-nanosecond ticks
   since 1601-01-01 UTC, as GetSystemTimeAsFileTime gives), each as high and
   low halves. Both are 0 for an index that names no release; the expiry is
   0 for one that names none.
   - QUARMELC_OK after a passing check.
   - QUARMELC_NOT_FOUND when the last check failed or none has run; all four
     are set to 0.
   - QUARMELC_BAD_ARGUMENT for a null context; nothing is written.
   Any of the four pointers may be null. */
QUARMELC_API int __stdcall QuarmelC_GetRelease(ToolContext* context, unsigned long* serialHigh,
                                               unsigned long* serialLow, unsigned long* expiresHigh,
                                               unsigned long* expiresLow);

/* QUARMEL_VERSION of the quarmelc.dll that answers (10000 * major + 100 *
   minor + patch), for a host to log or to compare with the header's. */
QUARMELC_API unsigned long __stdcall QuarmelC_GetVersion(void);

/* How many threads verify the bases of the context's checks: 0 (what
   QuarmelC_Init sets) chooses by the processor count, 1 keeps the check on
   the calling thread. Results, traces, locks and callbacks are the same for
   every count; the threads live only inside QuarmelC_LockAndCheck.
   QUARMELC_OK, or QUARMELC_BAD_ARGUMENT for a null context. */
QUARMELC_API int __stdcall QuarmelC_SetWorkers(ToolContext* context, unsigned long count);

/* Sets the progress callback of the context's later checks (null: none, as
   QuarmelC_Init sets), called with user on the thread that called
   QuarmelC_LockAndCheck and never on another: after each base of the
   index has been decided, in index order whatever the worker count, with
   how many are decided and how many the index lists; the call after the
   last base has basesDone == basesTotal (an index that lists no base gives
   one call with 0 and 0). A check that fails stops at the failing base. A
   nonzero answer cancels the check. QUARMELC_OK, or QUARMELC_BAD_ARGUMENT
   for a null context. */
QUARMELC_API int __stdcall QuarmelC_SetProgress(ToolContext* context,
                                                QuarmelC_ProgressCallback callback, void* user);

/* Asks the check running on context to stop; callable from any thread
   while QuarmelC_LockAndCheck runs. The check stops within one read chunk
   (256 KiB) of each base being verified, however large the base, unlocks
   every base (those that passed too), ends its threads, and returns
   QUARMELC_CANCELLED with the failure word cancelled. A call while no check
   runs has no effect: each check starts uncancelled. QUARMELC_OK, or
   QUARMELC_BAD_ARGUMENT for a null context. */
QUARMELC_API int __stdcall QuarmelC_Cancel(ToolContext* context);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUARMELC_H */
