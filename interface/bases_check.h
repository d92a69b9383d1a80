// The bases check: lock and verify the index of a bases folder, then lock and
// verify every base it lists, keeping those that pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index_format.h"
#include "index_text.h"
#include "listed_path.h"
#include "locked_file.h"
#include "sign_format.h"
#include "tool_context.h"

// The verification buffer from the context's allocate, and the chunk size in
// which the index is streamed through it.
constexpr uint32_t kVerifyBufferSize = 4096;

// Quarmel_LockAndCheckContext behind the export: -1 for a null context or a
// folder that is empty or holds a zero character; every failure raised
// inside becomes a code (-2 when the folder cannot be copied or the
// verification buffer cannot be had, -3 later).
int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder);

// A list of more bases than this gets the trace line "lock many files" and
// the count before its first base is locked: every base a check keeps holds
// one handle, which under Wine is one of the process's descriptors, and a
// check that meets the process's limit on them fails with -3
// ("base-descriptors") only after it has locked that many.
constexpr size_t kManyBasesNotice = 1000;

// Reads the entry list from the verified index text whole, then checks its
// bases in list order (CheckListedBases), after the notice above when the
// list is long. A present value that is no entry,
// or a name that does not decode exactly in the ANSI code page, fails the
// check with -6 before any base is locked. May throw (an allocation).
void CheckBasesList(ToolContext& context, const IndexText& indexText);

// The index's file name as the check joins it to the folder.
std::wstring IndexFileName();

// The folder a check joins every listed name to: normalised (NormalizePath),
// and its exact ANSI form (ExactAnsiPath, without the terminator), empty
// where the code page cannot carry the folder exactly.
struct CheckFolder {
  std::wstring wide;
  std::string exactAnsi;
};

// The check's folder of a context's folder. May throw (an allocation).
CheckFolder CheckFolderOf(const std::wstring& folder);

// One base of the list as the check takes it: its full path, already
// normalised, what the index lists for it (in the list's own text, which
// outlives the check), and what its name can name.
struct ListedBase {
  std::wstring fullPath;
  // What ExactAnsiPath makes of fullPath, where that is known without a
  // conversion (an ASCII name in a folder the code page carries); else empty.
  std::string exactAnsiPath;
  std::string hostName;  // the name as it is joined to the folder (HostNameOf)
  std::string_view signText;
  int64_t size;
  int32_t entryNumber;
  ListedPathKind kind;  // File: opened; Device and NoFile: refused without an open
};

// The listed base of one parsed entry into base: the check's folder joined
// with the name's host form (HostNameOf, listed_path.h). The paths' blocks
// are kept for the new paths when they are large enough, so a long list
// forms each path without a block of its own. May throw (an allocation).
void FormListedBase(const CheckFolder& folder, const BasesEntry& entry, ListedBase& base);

// What the steps of one base have found so far.
struct BaseProgress {
  std::unique_ptr<LockedFile> file;       // held from the lock until commit
  int outcome = 0;                        // 0, or the code of the step that failed
  int lockError = 0;                      // the file layer's reason when the lock failed
  bool sizeLater = false;                 // locked without its size (LockSize::kLater)
  int64_t listedSize = 0;                 // for that: the size the list gives
  char text[kSignLineTextSize + 1] = {};  // the verified last line's text
};

// The steps of one base. Open and commit run on the calling thread, which
// alone touches the file layer's state, the traces and the context; verify
// only reads through the lock's handle and may run on any thread.
// Lock and size: the outcome 0, -3 or -7 (the file is unlocked again on -7).
// filesHeld: the files the check holds before this one (its bases, and one
// for each worker running, which under Wine holds descriptors too). With
// LockSize::kLater a base the exact ANSI path opens is locked without its
// size, which VerifyOpenedBase then asks for and compares, with the same
// outcomes (the file then stays held until the commit lets it go).
void OpenListedBase(const ListedBase& base, BaseProgress& progress, size_t filesHeld,
                    LockSize when);

// Test seam standing in for the process's limit on open files: while most
// is not 0, a lock fails as at that limit once the check holds most files
// (OpenListedBase's filesHeld). Not exported from the DLL.
void LimitCheckFilesForTest(size_t most);
// Signature through the lock's handle, which nothing has read through
// since OpenListedBase made it, read through block when given
// (kSignHandleBlockSize bytes); outcome -6 when it does not verify, -11 when
// stop was raised before the read was done, with the keys and allocator of
// options. Nothing to do after a failed open. Raises nothing.
void VerifyOpenedBase(BaseProgress& progress, void* block, const std::atomic<int32_t>* stop,
                      const SignOptions& options);
// Writes the trace and the failure record of a failure and sets status
// (false), or compares the text (true when it matches). Stores nothing.
bool JudgeListedBase(ToolContext& context, const ListedBase& base, const BaseProgress& progress);
// JudgeListedBase, then the file stored in lockedFiles when it passed. The
// file is stored or unlocked afterwards.
void CommitListedBase(ToolContext& context, const ListedBase& base, BaseProgress& progress);

// The three steps of one base in turn, on the calling thread; the context's
// cancel flag stops the verification.
void LockAndCheckBase(ToolContext& context, const ListedBase& base, void* block);

// 0 when the file verifies and its last signature line's text equals
// signText exactly, with the keys and allocator of options; -6 otherwise.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText,
                      const SignOptions& options);
