// What decided the last failed bases check, for a host to report: a reason
// out of a fixed list and the full path of the file that decided it.
#pragma once

#include <string>

struct ToolContext;

// Each reason is named to hosts by one word (CheckFailureWord); the words
// are part of the interface, so a reason is only ever added, never renamed.
enum class CheckFailureReason : int {
  None = 0,        // the last check passed, or none has run
  BadArgument,     // "bad-argument": an empty folder, or one holding a zero character
  NoMemory,        // "no-memory": no room for the folder's copy or the verification buffer
  IndexMissing,    // "index-missing": the folder holds no index
  IndexLock,       // "index-lock": the index exists but cannot be opened and locked
  IndexSignature,  // "index-signature": the index does not verify with the built-in key,
                   // or it cannot be read whole
  IndexRead,       // "index-read": kept for hosts that match the word; the index is read
                   // once, so no check records it
  BaseMissing,     // "base-missing": a listed base does not exist
  BaseLock,        // "base-lock": a listed base exists but cannot be opened and locked
  BaseSize,        // "base-size": a base's size differs from the listed size
  BaseSignature,   // "base-signature": a base does not verify with the built-in key
  BaseText,        // "base-text": a base verifies but its last line's text is not the listed one
  BaseStore,       // "base-store": an accepted base found no room in the context's list
  Internal,        // "internal": a failure raised inside the check broke it off
  IndexEntry,      // "index-entry": an entry the verified index holds does not read, or
                   // its name does not decode exactly in the ANSI code page
  IndexTooLarge,   // "index-too-large": the index is larger than any index may be
  IndexExpired,    // "index-expired": the verified index's release is past its expiry
  IndexStale,      // "index-stale": its serial is below the host's minimum (or it has
                   // none while the host has set one)
  IndexRelease,    // "index-release": its release section is malformed, or missing
                   // while a strong key is in force
};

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

// Forgets the record, as a check starts.
void ResetCheckFailure(ToolContext& context);

// The word, a tab and the path; empty after a passing check. Throws
// std::bad_alloc when the text finds no room.
std::wstring CheckFailureText(const ToolContext& context);
