// The bases check: lock and verify the index of a bases folder, then lock and
// verify every base it lists, keeping those that pass.
#pragma once

#include <cstdint>
#include <string>

#include "bases_entry.h"
#include "listed_values.h"
#include "locked_file.h"
#include "sign_format.h"
#include "tool_context.h"

// The index file in every bases folder.
constexpr wchar_t kIndexFileName[] = L"zeq.dnx";
// The verification buffer from the context's allocate, and the chunk size in
// which the index is streamed through it.
constexpr uint32_t kVerifyBufferSize = 4096;
// What the profile reader may write, its terminator included, into a value
// buffer of one more byte that therefore always ends in zero.
constexpr uint32_t kProfileValueSize = 4095;
constexpr uint32_t kValueBufferSize = 4096;

// Quarmel_LockAndCheckContext behind the export: -1 for a null context or a
// folder that is empty or holds a zero character; every failure raised
// inside becomes a code (-2 when the folder cannot be copied, -3 later).
int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder);

// Reads [Bases] of the index at indexPath (narrow, as the file was opened)
// entry by entry; a value that listed (the verified index's own lines) does
// not hold ends the list with -6. False when a failure raised inside broke
// the reading off.
bool CheckBasesList(ToolContext& context, const char* indexPath, const ListedValues& listed);

// Checks one base and records the outcome in context (status, lockedFiles).
void LockAndCheckBase(ToolContext& context, const std::wstring& fullPath,
                      const std::wstring& signText, int64_t size, int32_t entryNumber);

// 0 when the file verifies and its last signature line's text equals
// signText exactly; -6 otherwise. *textDiffers, when given, tells a file
// that verified with another text from one that did not verify.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText,
                      bool* textDiffers = nullptr);
