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
#include "exact_ansi.h"
#include "listed_path.h"
#include "lock_code.h"
#include "path_normalize.h"
#include "release_check.h"
#include "sign.h"

namespace {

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

// A reader callback over bytes already in memory: the index is verified from
// the very buffer its list is then read from.
struct HeldBytes {
  const char* data;
  int size;
  int position;
};

int ReadHeldBytes(void* userData, void* buffer, int size) {
  auto* held = static_cast<HeldBytes*>(userData);
  if (size < 0) return -1;
  const int count = size < held->size - held->position ? size : held->size - held->position;
  if (count > 0) std::memcpy(buffer, held->data + held->position, static_cast<size_t>(count));
  held->position += count;
  return count;
}

}  // namespace

std::wstring IndexFileName() {
  return std::wstring(kIndexFileName, kIndexFileName + sizeof kIndexFileName - 1);
}

// The text of a verified last line (zero-ended within its 58 bytes) against
// the listed text: the same bytes, letter case included.
static bool SignTextMatches(const char* text, std::string_view signText) {
  return std::string_view(text, strnlen(text, kSignLineTextSize)) == signText;
}

// The base is verified through the open that holds its lock, not a second
// open of its path: the path may lead to another file by now (a folder
// renamed under Wine, a junction retargeted), the lock's open cannot.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText,
                      const SignOptions& options) {
  char text[kSignLineTextSize + 1] = {};
  if (SignReadHandleSignature(file.file.Get(), text, options) != 0) return kQuarmelBadSignature;
  return AnsiToWide(text, strnlen(text, kSignLineTextSize)) == signText ? kQuarmelOk
                                                                         : kQuarmelBadSignature;
}

namespace {
size_t gMostFilesForTest = 0;
}  // namespace

void LimitCheckFilesForTest(size_t most) { gMostFilesForTest = most; }

namespace {

// The lock's size against the one the list gives.
bool LockedSizeIsListed(int64_t listed, const LockedFile& file) {
  return (static_cast<uint64_t>(listed) >> 32) == 0 && static_cast<uint32_t>(listed) == file.size;
}

}  // namespace

void OpenListedBase(const ListedBase& base, BaseProgress& progress, size_t filesHeld,
                    LockSize when) {
  // A name that no open can find, or that names a device, is refused
  // without one: the verdict is the rule's on every platform.
  if (base.kind != ListedPathKind::File) {
    progress.outcome = kQuarmelLockFailed;
    return;
  }
  const bool sizeLater = when == LockSize::kLater && !base.exactAnsiPath.empty();
  progress.lockError = gMostFilesForTest != 0 && filesHeld >= gMostFilesForTest
                           ? FileError::TooManyFiles
                       : base.exactAnsiPath.empty()
                           ? LockBaseFile(base.fullPath, progress.file)
                           : LockExactAnsiBaseFile(base.exactAnsiPath, when, progress.file);
  progress.outcome = LockCode(progress.lockError);
  if (progress.outcome != kQuarmelOk) return;
  if (sizeLater) {
    progress.sizeLater = true;
    progress.listedSize = base.size;
    return;
  }
  if (!LockedSizeIsListed(base.size, *progress.file)) {
    progress.outcome = kQuarmelBadSize;
    UnlockBaseFile(progress.file);
  }
}

void VerifyOpenedBase(BaseProgress& progress, void* block, const std::atomic<int32_t>* stop,
                      const SignOptions& options) {
  if (progress.outcome != 0 || !progress.file) return;
  if (progress.sizeLater) {
    // The lock's own steps, on this thread; the commit lets a failed file go.
    progress.sizeLater = false;
    progress.lockError = SizeLockedFile(*progress.file);
    progress.outcome = LockCode(progress.lockError);
    if (progress.outcome != kQuarmelOk) return;
    if (!LockedSizeIsListed(progress.listedSize, *progress.file)) {
      progress.outcome = kQuarmelBadSize;
      return;
    }
  }
  // Nothing has read through the lock's open since it was made, and the
  // size verified is the one checked against the list.
  const int verified =
      SignReadOpenedHandleSignature(progress.file->file.Get(), progress.file->size, progress.text,
                                    block, kSignHandleBlockSize, stop, options);
  if (verified == SignCancelled) {
    progress.outcome = kQuarmelCancelled;
  } else if (verified != 0) {
    progress.outcome = kQuarmelBadSignature;
  }
}

bool JudgeListedBase(ToolContext& context, const ListedBase& base, const BaseProgress& progress) {
  switch (progress.outcome) {
    case 0:
      break;
    case kQuarmelLockFailed:
      // Under Wine every held base is one of the process's descriptors, so
      // a long list fails at their limit: said apart from a lock refused.
      if (progress.lockError == FileError::TooManyFiles) {
        RecordCheckOutcome(context, CheckOutcome::BaseDescriptors, base.fullPath);
        return false;
      }
      RecordCheckOutcome(context,
                         base.kind == ListedPathKind::Device ||
                                 (base.kind == ListedPathKind::File &&
                                  ClassifyLockFailure(base.fullPath) == FileError::Ok)
                             ? CheckOutcome::BaseLock
                             : CheckOutcome::BaseMissing,
                         base.fullPath);
      return false;
    case kQuarmelCancelled:
      SetCancelled(context);
      return false;
    case kQuarmelBadSize:
      RecordCheckOutcome(context, CheckOutcome::BaseSize, base.fullPath);
      return false;
    default:
      RecordCheckOutcome(context, CheckOutcome::BaseSignature, base.fullPath);
      return false;
  }
  if (!SignTextMatches(progress.text, base.signText)) {
    RecordCheckOutcome(context, CheckOutcome::BaseText, base.fullPath);
    return false;
  }
  return true;
}

void CommitListedBase(ToolContext& context, const ListedBase& base, BaseProgress& progress) {
  UnlockOnExit unlock{progress.file};
  // A base that failed is judged as it is after a failed lock: let go.
  if (progress.outcome != 0) UnlockBaseFile(progress.file);
  if (!JudgeListedBase(context, base, progress)) return;
  try {
    // A list that must grow has its room before the file moves in, so room
    // refused leaves the file with us to unlock.
    context.lockedFiles->emplace_back(base.entryNumber, std::move(progress.file));
  } catch (...) {
    RecordCheckOutcome(context, CheckOutcome::BaseStore, base.fullPath);
  }
}

void LockAndCheckBase(ToolContext& context, const ListedBase& base, void* block) {
  BaseProgress progress;
  OpenListedBase(base, progress, context.lockedFiles->size(), LockSize::kNow);
  VerifyOpenedBase(progress, block, &context.cancel, DriverOptions(context));
  CommitListedBase(context, base, progress);
}

CheckFolder CheckFolderOf(const std::wstring& folder) {
  CheckFolder checked{folder, std::string()};
  NormalizePath(checked.wide);
  std::unique_ptr<char[]> ansi;
  const ExactAnsi converted = ExactAnsiPath(checked.wide.c_str(), ansi);
  if (converted == ExactAnsi::kNoMemory) throw std::bad_alloc();
  if (converted == ExactAnsi::kOk) checked.exactAnsi = ansi.get();
  return checked;
}

namespace {

bool IsAscii(std::string_view text) {
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0x80) != 0) return false;
  }
  return true;
}

}  // namespace

void FormListedBase(const CheckFolder& folder, const BasesEntry& entry, ListedBase& base) {
  const CodePage& codePage = SystemCodePage();
  HostNameInto(entry.name, codePage, base.hostName);
  const std::string& hostName = base.hostName;
  base.fullPath = folder.wide;
  base.exactAnsiPath.clear();
  if (IsAscii(hostName)) {
    // Every ANSI code page carries ASCII unit for unit, both ways: the name
    // widens without a conversion, and the exact form of the whole path is
    // the folder's joined with the name's bytes.
    const size_t at = base.fullPath.size();
    base.fullPath.resize(at + hostName.size());
    for (size_t i = 0; i < hostName.size(); ++i) base.fullPath[at + i] = static_cast<wchar_t>(hostName[i]);
    if (!folder.exactAnsi.empty()) {
      base.exactAnsiPath = folder.exactAnsi;
      base.exactAnsiPath += hostName;
    }
  } else {
    AppendAnsiAsWide(base.fullPath, hostName.data(), hostName.size());
  }
  base.signText = entry.signText;
  base.size = entry.size;
  base.entryNumber = entry.number;
  base.kind = ListedPathKindOf(hostName, codePage);
}

void CheckBasesList(ToolContext& context, const IndexText& indexText) {
  std::vector<BasesEntry> entries;
  int32_t badNumber = 0;
  EntryFault fault = EntryFault::None;
  // An entry that does not read is part of what the index says, so the
  // index's content is wrong: a check never skips what the index lists.
  if (ReadListedEntries(indexText, SystemCodePage(), entries, &badNumber, &fault) !=
      EntryListResult::Ok) {
    RecordCheckOutcome(context, CheckOutcome::IndexEntry);
    return;
  }
  if (entries.size() > kManyBasesNotice) TraceManyBases(entries.size());
  // The whole list is read before any base is touched, so that the bases
  // can be verified side by side.
  CheckListedBases(context, entries);
}

int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder) {
  // Past a zero character the platform sees another folder than the one given.
  if (context != nullptr) context->releasePassed = false;
  if (context == nullptr || basesFolder.empty() || basesFolder.find(L'\0') != std::wstring::npos) {
    if (context != nullptr) SetCheckFailure(*context, CheckOutcome::BadArgument);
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
    return RecordCheckOutcome(*context, CheckOutcome::NoMemory);
  }

  try {
    const std::wstring indexPath = folder + IndexFileName();
    VerifyBuffer buffer{*context, context->allocate(kVerifyBufferSize)};
    if (buffer.block == nullptr) return RecordCheckOutcome(*context, CheckOutcome::NoMemory);

    std::unique_ptr<LockedFile> index;
    if (LockCode(LockBaseFile(indexPath, index)) != kQuarmelOk) {
      return RecordCheckOutcome(*context, IndexLockReason(indexPath));
    }
    UnlockOnExit unlockIndex{index};
    // Refused before a byte of it is read: the index's text is held in
    // memory whole, and a host's address space is small.
    if (index->size > kMaxIndexBytes) return RecordCheckOutcome(*context, CheckOutcome::IndexTooLarge);

    // The index is read once, whole, and verified and parsed from that one
    // buffer: bytes changed on disk meanwhile (a process outside the
    // platform's share modes can write) are never the ones a list comes
    // from. A read that fails or comes short fails as the verification.
    std::string content(index->size, '\0');
    const int size = static_cast<int>(index->size);
    HeldBytes held{content.data(), size, 0};
    int contentLength = 0;
    const int verified =
        ReadLockedFile(index.get(), &content[0], size) == size
            ? SignCheckStream(ReadHeldBytes, &held, buffer.block, kVerifyBufferSize,
                              DriverOptions(*context), &contentLength)
            : -1;
    if (verified != 0 || contentLength < 0 || contentLength > size) {
      return RecordCheckOutcome(*context, CheckOutcome::IndexSignature);
    }
    IndexText text;
    if (DecodeIndexText(std::string_view(content.data(), static_cast<size_t>(contentLength)),
                        SystemCodePage(), text) != IndexTextResult::Ok) {
      throw std::bad_alloc();  // the platform's conversion failed on ASCII
    }
    // Decoded text holds all the list needs: the raw bytes go before the
    // list is read, so that the two are never held beside the list.
    if (text.decoded) std::string().swap(content);
    IndexRelease release;
    if (CheckIndexRelease(*context, IndexTextView(text), &release) != kQuarmelOk) {
      return kQuarmelBadSignature;
    }
    CheckBasesList(*context, text);
    if (context->status == kQuarmelOk) {
      context->release = release;
      context->releasePassed = true;
    }
    return context->status;
  } catch (...) {
    return RecordCheckOutcome(*context, CheckOutcome::Internal);
  }
}
