#include "bases_check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ansi_text.h"
#include "check_failure.h"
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

}  // namespace

// The base is verified through the open that holds its lock, not a second
// open of its path: the path may lead to another file by now (a folder
// renamed under Wine, a junction retargeted), the lock's open cannot.
int CheckBaseSignText(const LockedFile& file, const std::wstring& signText, bool* textDiffers) {
  char text[kSignLineTextSize + 1] = {};
  if (SignReadHandleSignature(file.handle(), text) != 0) return kQuarmelBadSignature;
  const std::wstring lastLine = AnsiToWide(text, strnlen(text, kSignLineTextSize));
  if (textDiffers != nullptr) *textDiffers = lastLine != signText;
  return lastLine == signText ? kQuarmelOk : kQuarmelBadSignature;
}

void LockAndCheckBase(ToolContext& context, const std::wstring& fullPath,
                      const std::wstring& signText, int64_t size, int32_t entryNumber) {
  std::unique_ptr<LockedFile> file;
  if (LockBaseFile(fullPath, file) != 0) {
    context.status = kQuarmelLockFailed;
    if (ClassifyLockFailure(fullPath) == 0) {
      QNSTD::Trace(0, kModuleName, L"lock file failed %s (object exist)\n", fullPath.c_str());
      SetCheckFailure(context, CheckFailureReason::BaseLock, fullPath);
    } else {
      QNSTD::Trace(0, kModuleName, L"lock file failed %s\n", fullPath.c_str());
      SetCheckFailure(context, CheckFailureReason::BaseMissing, fullPath);
    }
    return;
  }
  UnlockOnExit unlock{file};

  uint32_t fileSize = 0;
  if (file->GetSize(&fileSize) != 0 || (static_cast<uint64_t>(size) >> 32) != 0 ||
      static_cast<uint32_t>(size) != fileSize) {
    context.status = kQuarmelBadSize;
    QNSTD::Trace(0, kModuleName, L"invalid file size %s\n", fullPath.c_str());
    SetCheckFailure(context, CheckFailureReason::BaseSize, fullPath);
    return;
  }

  bool textDiffers = false;
  const int signResult = CheckBaseSignText(*file, signText, &textDiffers);
  if (signResult != 0) {
    QNSTD::Trace(0, kModuleName, L"invalid file sign %s\n", fullPath.c_str());
    SetCheckFailure(context, textDiffers ? CheckFailureReason::BaseText
                                         : CheckFailureReason::BaseSignature, fullPath);
    context.status = signResult;
    return;
  }

  // An accepted base is held for its lock and looked up by its name only.
  KeepOnlyLock(file.get());
  try {
    // try_emplace allocates the node before it moves the file in, so a
    // refused node leaves the file with us to unlock.
    context.lockedFiles->try_emplace(entryNumber, std::move(file));
  } catch (...) {
    context.status = kQuarmelLockFailed;
    QNSTD::Trace(0, kModuleName, L"internal error - place to queue\n");
    SetCheckFailure(context, CheckFailureReason::BaseStore, fullPath);
  }
}

bool CheckBasesList(ToolContext& context, const char* indexPath, const ListedValues& listed) {
  try {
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
        QNSTD::Trace(0, kModuleName, L"invalid xmlname sign\n");
        SetIndexCheckFailure(context, CheckFailureReason::IndexSignature);
        context.status = kQuarmelBadSignature;
        break;
      }

      BasesEntry entry;
      if (ParseBasesEntry(value.data(), entry)) {
        std::wstring fullPath = *context.basesFolder + entry.name;
        NormalizePath(fullPath);
        LockAndCheckBase(context, fullPath, entry.signText, entry.size, entryNumber);
      }
      if (context.status != 0) break;
    }
    return true;
  } catch (...) {
    return false;
  }
}

int LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder) {
  // Past a zero character the platform sees another folder than the one given.
  if (context == nullptr || basesFolder.empty() || basesFolder.find(L'\0') != std::wstring::npos) {
    if (context != nullptr) SetCheckFailure(*context, CheckFailureReason::BadArgument);
    return kQuarmelBadArgument;
  }

  // A context checks one folder at a time: what an earlier check kept is
  // let go before the new check decides what to keep.
  UnlockAllBases(*context);
  context->status = 0;
  ResetCheckFailure(*context);

  std::wstring& folder = *context->basesFolder;
  try {
    folder = basesFolder;
    if (folder.back() != L'\\') folder += L'\\';
  } catch (...) {
    // Nothing is locked yet and no buffer taken: the heap had no room.
    SetCheckFailure(*context, CheckFailureReason::NoMemory);
    return kQuarmelNoMemory;
  }

  try {
    const std::wstring indexPath = folder + kIndexFileName;
    VerifyBuffer buffer{*context, context->allocate(kVerifyBufferSize)};
    if (buffer.block == nullptr) {
      SetCheckFailure(*context, CheckFailureReason::NoMemory);
      return kQuarmelNoMemory;
    }

    std::unique_ptr<LockedFile> index;
    if (LockBaseFile(indexPath, index) != 0) {
      QNSTD::Trace(0, kModuleName, L"lock xmlname failed\n");
      SetIndexCheckFailure(*context, IndexLockReason(indexPath));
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
      SetIndexCheckFailure(*context, CheckFailureReason::IndexSignature);
      return kQuarmelBadSignature;
    }
    std::string content;
    if (!ReadVerifiedContent(*index, contentLength, content)) {
      SetIndexCheckFailure(*context, CheckFailureReason::IndexRead);
      return kQuarmelLockFailed;
    }
    const ListedValues listed = ParseListedValues(ProfileTextAsAnsi(std::move(content)));
    if (!CheckBasesList(*context, index->name(), listed)) {
      SetCheckFailure(*context, CheckFailureReason::Internal);
      return kQuarmelLockFailed;
    }
    return context->status;
  } catch (...) {
    SetCheckFailure(*context, CheckFailureReason::Internal);
    return kQuarmelLockFailed;
  }
}
