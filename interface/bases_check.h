// The bases check: lock and verify the index of a bases folder, then lock and
// verify every base it lists, keeping those that pass.
#pragma once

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

// Reads the entry list from the verified index text whole, then checks its
// bases in list order (CheckListedBases). A present value that is no entry,
// or a name that does not decode exactly in the ANSI code page, fails the
// check with -6 before any base is locked. May throw (an allocation).
void CheckBasesList(ToolContext& context, const IndexText& indexText);

// The index's file name as the check joins it to the folder.
std::wstring IndexFileName();

// One base of the list as the check takes it: its full path, already
// normalised, what the index lists for it, and what its name can name.
struct ListedBase {
  std::wstring fullPath;
  std::string signText;
  int64_t size;
  int32_t entryNumber;
  ListedPathKind kind;  // File: opened; Device and NoFile: refused without an open
};

// The listed base of one parsed entry: the folder, normalised, joined with
// the name's host form (HostNameOf, listed_path.h). May throw (an
// allocation).
ListedBase ListedBaseOf(const std::wstring& folder, const BasesEntry& entry);

// What the steps of one base have found so far.
struct BaseProgress {
  std::unique_ptr<LockedFile> file;       // held from the lock until commit
  int outcome = 0;                        // 0, or the code of the step that failed
  char text[kSignLineTextSize + 1] = {};  // the verified last line's text
};

// The steps of one base. Open and commit run on the calling thread, which
// alone touches the file layer's state, the traces and the context; verify
// only reads through the lock's handle and may run on any thread.
// Lock and size: the outcome 0, -3 or -7 (the file is unlocked again on -7).
void OpenListedBase(const ListedBase& base, BaseProgress& progress);
// Signature through the lock's handle, read through block when given
// (kSignHandleBlockSize bytes); outcome -6 when it does not verify. Nothing
// to do after a failed open. Raises nothing.
void VerifyOpenedBase(BaseProgress& progress, void* block);
// Writes the trace and the failure record of a failure and sets status, or
// compares the text and stores the file in lockedFiles. The file is stored
// or unlocked afterwards.
void CommitListedBase(ToolContext& context, const ListedBase& base, BaseProgress& progress);

// The three steps of one base in turn, on the calling thread.
void LockAndCheckBase(ToolContext& context, const ListedBase& base, void* block);

// 0 when the file verifies and its last signature line's text equals
// signText exactly; -6 otherwise.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText);
