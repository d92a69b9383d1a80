#include "bases_check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ansi_text.h"
#include "base_workers.h"
#include "listed_values.h"
#include "path_normalize.h"
#include "qntrace.h"
#include "sign.h"

namespace {

constexpr wchar_t kModuleName[] = L"Quarmel";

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
// bytes that were verified.
bool ReadVerifiedContent(LockedFile& index, int contentLength, std::string& content) {
  if (contentLength < 0) return false;
  content.assign(static_cast<size_t>(contentLength), '\0');
  if (contentLength == 0) return true;
  uint32_t got = 0;
  return index.Seek(0, 0, nullptr) == 0 &&
         index.Read(&content[0], static_cast<uint32_t>(contentLength), &got) == 0 &&
         got == static_cast<uint32_t>(contentLength);
}

// The text of a verified last line (zero-ended within its 58 bytes) against
// the listed text: the same 16-bit characters, letter case included.
bool SignTextMatches(const char* text, const std::wstring& signText) {
  return AnsiToWide(text, strnlen(text, kSignLineTextSize)) == signText;
}

}  // namespace

// The base is verified through the open that holds its lock, not a second
// open of its path: the path may lead to another file by now (a folder
// renamed under Wine, a junction retargeted), the lock's open cannot.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText) {
  char text[kSignLineTextSize + 1] = {};
  if (SignReadHandleSignature(file.handle(), text) != 0) return kQuarmelBadSignature;
  return SignTextMatches(text, signText) ? kQuarmelOk : kQuarmelBadSignature;
}

void OpenListedBase(const ListedBase& base, BaseProgress& progress) {
  if (LockBaseFile(base.fullPath, progress.file) != 0) {
    progress.outcome = kQuarmelLockFailed;
    return;
  }
  uint32_t fileSize = 0;
  if (progress.file->GetSize(&fileSize) != 0 || (static_cast<uint64_t>(base.size) >> 32) != 0 ||
      static_cast<uint32_t>(base.size) != fileSize) {
    progress.outcome = kQuarmelBadSize;
    UnlockBaseFile(progress.file);
  }
}

void VerifyOpenedBase(BaseProgress& progress, void* block) {
  if (progress.outcome != 0 || !progress.file) return;
  void* const handle = progress.file->handle();
  const int verified = block != nullptr
                           ? SignReadHandleSignatureWith(handle, progress.text, block,
                                                         kSignHandleBlockSize)
                           : SignReadHandleSignature(handle, progress.text);
  if (verified != 0) progress.outcome = kQuarmelBadSignature;
}

void CommitListedBase(ToolContext& context, const ListedBase& base, BaseProgress& progress) {
  UnlockOnExit unlock{progress.file};
  const wchar_t* const path = base.fullPath.c_str();
  switch (progress.outcome) {
    case 0:
      break;
    case kQuarmelLockFailed:
      context.status = kQuarmelLockFailed;
      if (ClassifyLockFailure(base.fullPath) == 0) {
        QNSTD::Trace(0, kModuleName, L"lock file failed %s (object exist)\n", path);
      } else {
        QNSTD::Trace(0, kModuleName, L"lock file failed %s\n", path);
      }
      return;
    case kQuarmelBadSize:
      context.status = kQuarmelBadSize;
      QNSTD::Trace(0, kModuleName, L"invalid file size %s\n", path);
      return;
    default:
      QNSTD::Trace(0, kModuleName, L"invalid file sign %s\n", path);
      context.status = kQuarmelBadSignature;
      return;
  }
  if (!SignTextMatches(progress.text, base.signText)) {
    QNSTD::Trace(0, kModuleName, L"invalid file sign %s\n", path);
    context.status = kQuarmelBadSignature;
    return;
  }

  // An accepted base is held for its lock and looked up by its name only.
  KeepOnlyLock(progress.file.get());
  try {
    // try_emplace allocates the node before it moves the file in, so a
    // refused node leaves the file with us to unlock.
    context.lockedFiles->try_emplace(base.entryNumber, std::move(progress.file));
  } catch (...) {
    context.status = kQuarmelLockFailed;
    QNSTD::Trace(0, kModuleName, L"internal error - place to queue\n");
  }
}

void LockAndCheckBase(ToolContext& context, const ListedBase& base, void* block) {
  BaseProgress progress;
  OpenListedBase(base, progress);
  VerifyOpenedBase(progress, block);
  CommitListedBase(context, base, progress);
}

bool CheckBasesList(ToolContext& context, const char* indexPath, const ListedValues& listed) {
  try {
    // The whole list is read before any base is touched, so that the bases
    // can be verified side by side; a value the verified bytes do not list
    // still counts only once every base before it has passed.
    std::vector<ListedBase> bases;
    bool unlistedValue = false;
    std::vector<char> value(kValueBufferSize, '\0');
    for (int32_t entryNumber = 0; entryNumber < INT32_MAX; ++entryNumber) {
      char key[16];
      std::snprintf(key, sizeof key, "%d", static_cast<int>(entryNumber));
      GetPrivateProfileStringA("Bases", key, "", value.data(), kProfileValueSize,
                               indexPath);
      if (value[0] == '\0') break;
      // The reader went by path: an entry that the verified bytes do not
      // list came from another file, which was never verified.
      if (!IsListedValue(listed, key, value.data())) {
        unlistedValue = true;
        break;
      }

      BasesEntry entry;
      if (ParseBasesEntry(value.data(), entry)) {
        std::wstring fullPath = *context.basesFolder + entry.name;
        NormalizePath(fullPath);
        bases.push_back(ListedBase{std::move(fullPath), std::move(entry.signText), entry.size,
                                   entryNumber});
      }
    }
    CheckListedBases(context, bases);
    if (context.status == 0 && unlistedValue) {
      QNSTD::Trace(0, kModuleName, L"invalid xmlname sign\n");
      context.status = kQuarmelBadSignature;
    }
    return true;
  } catch (...) {
    return false;
  }
}

int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder) {
  // Past a zero character the platform sees another folder than the one given.
  if (context == nullptr || basesFolder.empty() || basesFolder.find(L'\0') != std::wstring::npos) {
    return kQuarmelBadArgument;
  }

  // A context checks one folder at a time: what an earlier check kept is
  // let go before the new check decides what to keep.
  UnlockAllBases(*context);
  context->status = 0;

  std::wstring& folder = *context->basesFolder;
  try {
    folder = basesFolder;
    if (folder.back() != L'\\') folder += L'\\';
  } catch (...) {
    // Nothing is locked yet and no buffer taken: the heap had no room.
    return kQuarmelNoMemory;
  }

  try {
    const std::wstring indexPath = folder + kIndexFileName;
    VerifyBuffer buffer{*context, context->allocate(kVerifyBufferSize)};
    if (buffer.block == nullptr) return kQuarmelNoMemory;

    std::unique_ptr<LockedFile> index;
    if (LockBaseFile(indexPath, index) != 0) {
      QNSTD::Trace(0, kModuleName, L"lock xmlname failed\n");
      return kQuarmelLockFailed;
    }
    UnlockOnExit unlockIndex{index};

    // The built-in key alone: no key list, which the drivers take as count 0.
    int contentLength = 0;
    const int verified =
        SignCheckStream(ReadLockedFile, index.get(), buffer.block, kVerifyBufferSize,
                        &contentLength, /*useBuiltinKey=*/1, /*keys=*/nullptr, /*keyCount=*/0,
                        /*everyKey=*/0);
    if (verified != 0) {
      QNSTD::Trace(0, kModuleName, L"invalid xmlname sign\n");
      return kQuarmelBadSignature;
    }
    std::string content;
    if (!ReadVerifiedContent(*index, contentLength, content)) return kQuarmelLockFailed;
    const ListedValues listed = ParseListedValues(ProfileTextAsAnsi(std::move(content)));
    if (!CheckBasesList(*context, index->name(), listed)) return kQuarmelLockFailed;
    return context->status;
  } catch (...) {
    return kQuarmelLockFailed;
  }
}
