#include "bases_check.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "absolute_folder.h"
#include "ansi_text.h"
#include "base_workers.h"
#include "check_failure.h"
#include "lock_code.h"
#include "path_normalize.h"
#include "qntrace.h"
#include "trace_words.h"
#include "release_check.h"
#include "sign.h"

namespace {

// The module name and the trace texts below are the host's trace contract
// (qntrace.h): hosts and their log readers match these exact lines, so the
// index keeps the name "xmlname" in them although it is an INI text.
constexpr wchar_t kModuleName[] = QUARMEL_WIDE(QUARMEL_TRACE_MODULE);

// Unlocks a base on every way out of an entry unless it has been handed to
// the context (the pointer is empty then).
struct UnlockOnExit {
  std::unique_ptr<LockedFile>& file;
  ~UnlockOnExit() { UnlockBaseFile(file); }
};

// The verification buffer belongs to the host's callbacks for one check.
struct VerifyBuffer {
  ToolContext& context;
  void* block;
  ~VerifyBuffer() {
    if (block != nullptr) context.deallocate(block);
  }
};

// The signed content of the index, read again through its lock: the very
// bytes that were verified, since the lock keeps every writer out.
bool ReadVerifiedContent(LockedFile& index, int contentLength, std::string& content) {
  if (contentLength < 0) return false;
  content.assign(static_cast<size_t>(contentLength), '\0');
  if (contentLength == 0) return true;
  index.position = 0;
  return ReadLockedFile(&index, &content[0], contentLength) == contentLength;
}

void LowerAsciiLetters(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
}

}  // namespace

std::wstring IndexFileName() {
  return std::wstring(kIndexFileName, kIndexFileName + sizeof kIndexFileName - 1);
}

// The text of a verified last line (zero-ended within its 58 bytes) against
// the listed text: the same 16-bit characters, letter case included.
static bool SignTextMatches(const char* text, const std::wstring& signText) {
  return AnsiToWide(text, strnlen(text, kSignLineTextSize)) == signText;
}

// The base is verified through the open that holds its lock, not a second
// open of its path: the path may lead to another file by now (a folder
// renamed under Wine, a junction retargeted), the lock's open cannot.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText) {
  char text[kSignLineTextSize + 1] = {};
  if (SignReadHandleSignature(file.file.Get(), text) != 0) return kQuarmelBadSignature;
  return SignTextMatches(text, signText) ? kQuarmelOk : kQuarmelBadSignature;
}

void OpenListedBase(const ListedBase& base, BaseProgress& progress) {
  progress.outcome = LockCode(LockBaseFile(base.fullPath, progress.file));
  if (progress.outcome != kQuarmelOk) return;
  if ((static_cast<uint64_t>(base.size) >> 32) != 0 ||
      static_cast<uint32_t>(base.size) != progress.file->size) {
    progress.outcome = kQuarmelBadSize;
    UnlockBaseFile(progress.file);
  }
}

void VerifyOpenedBase(BaseProgress& progress, void* block, const std::atomic<int32_t>* stop) {
  if (progress.outcome != 0 || !progress.file) return;
  const int verified = SignReadHandleSignatureUntil(progress.file->file.Get(), progress.text, block,
                                                    kSignHandleBlockSize, stop);
  if (verified == SignCancelled) {
    progress.outcome = kQuarmelCancelled;
  } else if (verified != 0) {
    progress.outcome = kQuarmelBadSignature;
  }
}

bool JudgeListedBase(ToolContext& context, const ListedBase& base, const BaseProgress& progress) {
  const wchar_t* const path = base.fullPath.c_str();
  switch (progress.outcome) {
    case 0:
      break;
    case kQuarmelLockFailed:
      context.status = kQuarmelLockFailed;
      if (ClassifyLockFailure(base.fullPath) == FileError::Ok) {
        QNSTD::Trace(0, kModuleName,
                     QUARMEL_WIDE(QUARMEL_TRACE_LOCK_FILE_FAILED) L" %s (object exist)\n", path);
        SetCheckFailure(context, CheckFailureReason::BaseLock, base.fullPath);
      } else {
        QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_LOCK_FILE_FAILED) L" %s\n", path);
        SetCheckFailure(context, CheckFailureReason::BaseMissing, base.fullPath);
      }
      return false;
    case kQuarmelCancelled:
      SetCancelled(context);
      return false;
    case kQuarmelBadSize:
      context.status = kQuarmelBadSize;
      QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_INVALID_FILE_SIZE) L" %s\n", path);
      SetCheckFailure(context, CheckFailureReason::BaseSize, base.fullPath);
      return false;
    default:
      QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_INVALID_FILE_SIGN) L" %s\n", path);
      SetCheckFailure(context, CheckFailureReason::BaseSignature, base.fullPath);
      context.status = kQuarmelBadSignature;
      return false;
  }
  if (!SignTextMatches(progress.text, base.signText)) {
    QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_INVALID_FILE_SIGN) L" %s\n", path);
    SetCheckFailure(context, CheckFailureReason::BaseText, base.fullPath);
    context.status = kQuarmelBadSignature;
    return false;
  }
  return true;
}

void CommitListedBase(ToolContext& context, const ListedBase& base, BaseProgress& progress) {
  UnlockOnExit unlock{progress.file};
  if (!JudgeListedBase(context, base, progress)) return;
  try {
    // try_emplace allocates the node before it moves the file in, so a
    // refused node leaves the file with us to unlock.
    context.lockedFiles->try_emplace(base.entryNumber, std::move(progress.file));
  } catch (...) {
    context.status = kQuarmelLockFailed;
    QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_STORE_FAILED) L"\n");
    SetCheckFailure(context, CheckFailureReason::BaseStore, base.fullPath);
  }
}

void LockAndCheckBase(ToolContext& context, const ListedBase& base, void* block) {
  BaseProgress progress;
  OpenListedBase(base, progress);
  VerifyOpenedBase(progress, block, &context.cancel);
  CommitListedBase(context, base, progress);
}

ListedBase ListedBaseOf(const std::wstring& folder, const BasesEntry& entry) {
  std::wstring name = AnsiToWide(entry.name.data(), entry.name.size());
  LowerAsciiLetters(name);
  std::wstring fullPath = folder + name;
  NormalizePath(fullPath);
  return ListedBase{std::move(fullPath), AnsiToWide(entry.signText.data(), entry.signText.size()),
                    entry.size, entry.number};
}

void CheckBasesList(ToolContext& context, std::string_view indexText) {
  std::vector<BasesEntry> entries;
  int32_t badNumber = 0;
  EntryFault fault = EntryFault::None;
  // An entry that does not read is part of what the index says, so the
  // index's content is wrong: a check never skips what the index lists.
  if (ReadBasesEntries(indexText, entries, &badNumber, &fault) != EntryListResult::Ok) {
    QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_INVALID_INDEX_SIGN) L"\n");
    SetIndexCheckFailure(context, CheckFailureReason::IndexEntry);
    context.status = kQuarmelBadSignature;
    return;
  }
  // The whole list is read before any base is touched, so that the bases
  // can be verified side by side.
  CheckListedBases(context, entries);
}

int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder) {
  // Past a zero character the platform sees another folder than the one given.
  if (context != nullptr) context->releasePassed = false;
  if (context == nullptr || basesFolder.empty() || basesFolder.find(L'\0') != std::wstring::npos) {
    if (context != nullptr) SetCheckFailure(*context, CheckFailureReason::BadArgument);
    return kQuarmelBadArgument;
  }

  // A context checks one folder at a time: what an earlier check kept is
  // let go before the new check decides what to keep.
  UnlockAllBases(*context);
  context->status = 0;
  context->cancel.store(0, std::memory_order_release);
  context->laterFailures.clear();
  ResetCheckFailure(*context);

  std::wstring& folder = *context->basesFolder;
  try {
    folder = AbsoluteFolder(basesFolder);
    if (folder.back() != L'\\') folder += L'\\';
  } catch (...) {
    // Nothing is locked yet and no buffer taken: the heap had no room.
    SetCheckFailure(*context, CheckFailureReason::NoMemory);
    return kQuarmelNoMemory;
  }

  try {
    const std::wstring indexPath = folder + IndexFileName();
    VerifyBuffer buffer{*context, context->allocate(kVerifyBufferSize)};
    if (buffer.block == nullptr) {
      SetCheckFailure(*context, CheckFailureReason::NoMemory);
      return kQuarmelNoMemory;
    }

    std::unique_ptr<LockedFile> index;
    if (LockCode(LockBaseFile(indexPath, index)) != kQuarmelOk) {
      QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_LOCK_INDEX_FAILED) L"\n");
      SetIndexCheckFailure(*context, IndexLockReason(indexPath));
      return kQuarmelLockFailed;
    }
    UnlockOnExit unlockIndex{index};
    // Refused before a byte of it is read: the index's text is held in
    // memory whole, and a host's address space is small.
    if (index->size > kMaxIndexBytes) {
      QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_INDEX_TOO_LARGE) L"\n");
      SetIndexCheckFailure(*context, CheckFailureReason::IndexTooLarge);
      return kQuarmelLockFailed;
    }

    // The built-in key alone: no key list, which the drivers take as count 0.
    int contentLength = 0;
    const int verified =
        SignCheckStream(ReadLockedFile, index.get(), buffer.block, kVerifyBufferSize,
                        &contentLength, /*useBuiltinKey=*/1, /*keys=*/nullptr, /*keyCount=*/0,
                        /*everyKey=*/0);
    if (verified != 0) {
      QNSTD::Trace(0, kModuleName, QUARMEL_WIDE(QUARMEL_TRACE_INVALID_INDEX_SIGN) L"\n");
      SetIndexCheckFailure(*context, CheckFailureReason::IndexSignature);
      return kQuarmelBadSignature;
    }
    std::string content;
    if (!ReadVerifiedContent(*index, contentLength, content)) {
      SetIndexCheckFailure(*context, CheckFailureReason::IndexRead);
      return kQuarmelLockFailed;
    }
    const std::string text = ProfileTextAsAnsi(std::move(content));
    IndexRelease release;
    if (CheckIndexRelease(*context, text, &release) != kQuarmelOk) return kQuarmelBadSignature;
    CheckBasesList(*context, text);
    if (context->status == kQuarmelOk) {
      context->release = release;
      context->releasePassed = true;
    }
    return context->status;
  } catch (...) {
    SetCheckFailure(*context, CheckFailureReason::Internal);
    return kQuarmelLockFailed;
  }
}
