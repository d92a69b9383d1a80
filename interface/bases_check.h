// The bases check: lock and verify the index of a bases folder, then lock and
// verify every base it lists, keeping those that pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "index_format.h"
#include "locked_file.h"
#include "sign_format.h"
#include "tool_context.h"

// The verification buffer from the context's allocate, and the chunk size in
// which the index is streamed through it.
constexpr uint32_t kVerifyBufferSize = 4096;

// Quarmel_LockAndCheckContext behind the export: -1 for a null context or a
// folder that is empty or holds a zero character; every failure raised
// inside becomes a code (-2 when the folder or the check's read block cannot
// be had, -3 later).
int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder);

// The one read block through which every base of a check is verified.
struct BaseReadBlock {
  std::unique_ptr<unsigned char[]> bytes;  // kSignFileBlockBytes
};

// Reads the entry list from the verified index text, then checks the
// entries in order until one fails. A present value that is no entry fails
// the check with -6 before any base is locked. May throw (an allocation).
void CheckBasesList(ToolContext& context, std::string_view indexText, BaseReadBlock& block);

// One parsed entry: the full path built and normalised, then checked.
void CheckBasesEntry(ToolContext& context, const BasesEntry& entry, BaseReadBlock& block);

// The index's file name as the check joins it to the folder.
std::wstring IndexFileName();

// Checks one base and records the outcome in context (status, lockedFiles).
void LockAndCheckBase(ToolContext& context, const std::wstring& fullPath,
                      const std::wstring& signText, int64_t size, int32_t entryNumber,
                      BaseReadBlock& block);

// 0 when the file verifies and its last signature line's text equals
// signText exactly; -6 otherwise. Without a block, the verification takes
// its own. *textDiffers, when given, tells a file that verified with another
// text from one that did not verify.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText,
                      BaseReadBlock* block = nullptr, bool* textDiffers = nullptr);
