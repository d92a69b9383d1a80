// What decided the last failed bases check, for a host to report: a reason
// out of a fixed list and the full path of the file that decided it.
#pragma once

#include <cstddef>
#include <string>

#include "check_outcomes.h"

struct ToolContext;

// A reason is a row of the one table of check outcomes (check_outcomes.h),
// named to hosts by its word; the words are part of the interface, so a
// reason is only ever added, never renamed.
using CheckFailureReason = CheckOutcome;

// The reason's word (lower case ASCII, no spaces); "" for None.
const wchar_t* CheckFailureWord(CheckFailureReason reason);

// The record in the context. The path is empty when no file decided it.
struct CheckFailure {
  CheckFailureReason reason = CheckFailureReason::None;
  std::wstring path;
};

// Records the reason and the deciding file's full path. Never throws: when
// the path finds no room, the reason stands with an empty path.
void SetCheckFailure(ToolContext& context, CheckFailureReason reason,
                     const std::wstring& path = std::wstring());

// Records a reason that the folder's index decided, naming the index.
void SetIndexCheckFailure(ToolContext& context, CheckFailureReason reason);

// The reason when the index at indexPath could not be locked: IndexMissing
// when no file is there, else IndexLock.
CheckFailureReason IndexLockReason(const std::wstring& indexPath);

// Records a cancelled check: status -11 and the reason Cancelled, no file.
void SetCancelled(ToolContext& context);

// Forgets the record, as a check starts.
void ResetCheckFailure(ToolContext& context);

// The word, a tab and the path; empty after a passing check. Throws
// std::bad_alloc when the text finds no room.
std::wstring CheckFailureText(const ToolContext& context);
// CheckFailureText and a line feed, then the same line for each of the
// context's laterFailures; empty after a passing check. Throws
// std::bad_alloc when the text finds no room.
std::wstring CheckFailuresText(const ToolContext& context);

// Records outcome as the check reports it, by its row of the table: the
// trace line (its words, then path as the row says), the failure record
// (naming the index, path, or nothing) and the context's status. Returns the
// row's code. Never throws.
int RecordCheckOutcome(ToolContext& context, CheckOutcome outcome,
                       const std::wstring& path = std::wstring());

// The trace line that a list of count bases, more than kManyBasesNotice,
// gets before its first base is locked (QUARMEL_TRACE_MANY_FILES and the
// count). Never throws.
void TraceManyBases(size_t count);
