// The in-memory and streaming drivers: find the trailing run, hash the
// signed content once, then try the keys of the call.
#include <climits>
#include <cstring>
#include <memory>

#include "builtin_keys.h"
#include "content_hash.h"
#include "key_record.h"
#include "sign.h"
#include "sign_drivers_internal.h"
#include "sign_format.h"
#include "text_codec.h"
#include "verify_state.h"

namespace {

// A key that no line names: the status a call gives when that holds for
// every key it tries.
constexpr int kNoLineForKey = SignNoSignature;

// The keys of one call are tried in order: the key set first when given, as
// one key that any of its legacy keys satisfies, then the list. A list needs
// a positive count and no list needs a key set; a negative count would leave
// nothing to try and pass every-key as success. A key set holds a legacy key.
bool KeyArgumentsValid(const SignOptions& call) {
  if (call.keySet != nullptr &&
      (call.keySet->legacyCount <= 0 || call.keySet->legacy == nullptr ||
       call.keySet->strongCount < 0 ||
       (call.keySet->strongCount > 0 && call.keySet->strong == nullptr))) {
    return false;
  }
  if (call.keys != nullptr) return call.keyCount > 0;
  return call.keyCount == 0 && call.keySet != nullptr;
}

// SHA-256 is taken only for a key set's strong keys.
bool WantsStrongHash(const SignOptions& call) {
  return call.keySet != nullptr && call.keySet->strongCount > 0;
}

// What the keys of a call are tried against: the finished hashes of the
// signed content, its length, the role the file plays, and the signature
// lines in the order this driver tries them (lastFirst: the last line of the
// file first).
struct SignedData {
  const ContentHash& content;
  int contentLength;
  SignRole role;
  const uint8_t* const* lines;
  int lineCount;
  bool lastFirst;
};

// One key's verdict: 0, SignBadSignature (its line does not verify),
// kNoLineForKey, or the record's load failure (*loadFailed set, which tells
// a load failure apart from the verdicts).
int TryKey(VerifyState* state, const SignedData& data, const uint8_t* key, bool* loadFailed) {
  *loadFailed = false;
  if (key == nullptr) {
    *loadFailed = true;
    return SignBadArgument;
  }
  std::memset(state, 0, sizeof *state);
  state->contentHash = data.content.sha0;
  const int loaded = SignLoadKey(state, key, nullptr);
  if (loaded != SignOk) {
    *loadFailed = true;
    return loaded;
  }
  // Only the first line that names the key is tried for it.
  const uint8_t* line = nullptr;
  for (int l = 0; l < data.lineCount && line == nullptr; ++l) {
    if (std::memcmp(data.lines[l] + kSignIdentifierOffset, state->keyIdentifier,
                    kSignIdentifierSize) == 0) {
      line = data.lines[l];
    }
  }
  if (line == nullptr) return kNoLineForKey;
  // Bytes that a text cut short by a stray character does not supply stay zero.
  uint8_t signature[kSignSignatureBytes] = {};
  SignDecodeText(reinterpret_cast<const char*>(line + kSignTextOffset), kSignTextSize, signature,
                 kSignSignatureBytes);
  std::memset(state->sigS, 0, sizeof state->sigS);
  std::memset(state->sigE, 0, sizeof state->sigE);
  std::memcpy(state->sigS, signature, kSignResponseBytes);
  std::memcpy(state->sigE, signature + kSignResponseBytes, kSignChallengeBytes);
  return SignVerifyOne(state);
}

// A key set as one key: a line of any of its legacy keys verifies, and then
// its strong keys (none: nothing more) want their triple in the role.
int TryKeySet(VerifyState* state, const SignedData& data, const SignKeySet& keys,
              bool* loadFailed) {
  int result = kNoLineForKey;
  for (int i = 0; i < keys.legacyCount; ++i) {
    const int one = TryKey(state, data, SignLegacyKeyAt(keys, i), loadFailed);
    if (*loadFailed) return one;
    if (one == SignOk) {
      result = SignOk;
      break;
    }
    if (one != kNoLineForKey) result = one;
  }
  if (result == SignOk &&
      SignCheckStrongKeys(keys, data.role, data.lines, data.lineCount, data.lastFirst,
                          static_cast<uint64_t>(data.contentLength),
                          data.content.sha256Digest) != SignOk) {
    result = SignBadSignature;
  }
  return result;
}

int TryKeys(VerifyState* state, const SignedData& data, const SignOptions& call) {
  const int everyKey = call.everyKey;
  bool someLineNamedAKey = false;
  const int listed = call.keys != nullptr ? call.keyCount : 0;
  for (int i = call.keySet != nullptr ? -1 : 0; i < listed; ++i) {
    bool loadFailed = false;
    const int result = i < 0 ? TryKeySet(state, data, *call.keySet, &loadFailed)
                             : TryKey(state, data, call.keys[i], &loadFailed);
    if (loadFailed) return result;
    if (result != kNoLineForKey) someLineNamedAKey = true;
    if (!everyKey && result == SignOk) return SignOk;
    if (everyKey && result != SignOk) {
      return result != kNoLineForKey ? SignBadSignature : SignNoSignature;
    }
  }
  if (everyKey) return SignOk;
  return someLineNamedAKey ? SignBadSignature : SignNoSignature;
}

}  // namespace

int SignCheckTail(const uint8_t* tail, int tailLength, int length, SignContentHasher hashContent,
                  void* source, int* contentLength, SignRole role, const SignOptions& call) {
  if (tail == nullptr || length <= 0 || tailLength <= 0 || tailLength > length) {
    return SignBadArgument;
  }
  if (!KeyArgumentsValid(call)) return SignBadArgument;

  int table[kSignStoreLines];
  int lineCount = kSignStoreLines;
  int tailContent = 0;
  const int scanned = SignScanBuffer(tail, tailLength, table, &lineCount, &tailContent);
  if (scanned != SignOk) return scanned;
  if (lineCount == 0) return SignNoSignature;
  const int signedLength = (length - tailLength) + tailContent;
  if (contentLength != nullptr) *contentLength = signedLength;

  std::unique_ptr<void, SignHookRelease> block(SignAllocate(call.allocator, sizeof(VerifyState)),
                                               SignHookRelease{call.allocator});
  if (!block) return SignNoMemory;
  VerifyState* state = static_cast<VerifyState*>(block.get());
  std::memset(state, 0, sizeof *state);

  ContentHash contentHash;
  ContentHashInit(&contentHash, WantsStrongHash(call));
  const int hashed = hashContent(source, &contentHash, signedLength);
  if (hashed != SignOk) return hashed;
  const uint8_t* lines[kSignStoreLines];
  for (int i = 0; i < lineCount; ++i) lines[i] = tail + table[i];
  return TryKeys(state, SignedData{contentHash, signedLength, role, lines, lineCount, true}, call);
}

namespace {

int HashMemory(void* source, ContentHash* hash, int contentLength) {
  ContentHashUpdate(hash, source, contentLength);
  ContentHashFinal(hash);
  return SignOk;
}

}  // namespace

int SignCheckBufferAs(SignRole role, const void* data, int length, int* contentLength,
                      const SignOptions& options) {
  if (data == nullptr || length <= 0) return SignBadArgument;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return SignCheckTail(bytes, length, length, HashMemory, const_cast<uint8_t*>(bytes),
                       contentLength, role, options);
}

int SignCheckBuffer(const void* data, int length, const SignOptions& options, int* contentLength) {
  return SignCheckBufferAs(SignRoleIndex, data, length, contentLength, options);
}

int SignCheckStream(ReadCallback callback, void* userData, void* buffer, int bufferSize,
                    const SignOptions& call, int* contentLength) {
  if (bufferSize <= kSignLineSize) return SignBufferTooSmall;
  if (!KeyArgumentsValid(call) || buffer == nullptr) return SignBadArgument;
  int ownContentLength = 0;
  if (contentLength == nullptr) contentLength = &ownContentLength;
  *contentLength = 0;

  uint8_t* chunk = static_cast<uint8_t*>(buffer);
  int chunkLength = bufferSize;
  bool ended = true;
  if (callback != nullptr) {
    chunkLength = callback(userData, buffer, bufferSize);
    if (chunkLength < 0 || chunkLength > bufferSize) return SignStreamError;
    ended = chunkLength < bufferSize;
  }

  const SignHookRelease release{call.allocator};
  std::unique_ptr<void, SignHookRelease> storeBlock(SignAllocate(call.allocator, kSignStoreSize),
                                                    release);
  std::unique_ptr<void, SignHookRelease> stateBlock(
      SignAllocate(call.allocator, sizeof(VerifyState)), release);
  if (!storeBlock || !stateBlock) return SignNoMemory;
  uint8_t* store = static_cast<uint8_t*>(storeBlock.get());
  VerifyState* state = static_cast<VerifyState*>(stateBlock.get());
  std::memset(store, 0, kSignStoreSize);
  std::memset(state, 0, sizeof *state);

  // The content hash takes each byte once it is known to be content: bytes of
  // the chunk before the possible run, and held bytes that the scanner lets go.
  ContentHash contentHash;
  ContentHashInit(&contentHash, WantsStrongHash(call));
  int partialLength = 0;
  int lineCount = 0;
  int lastResult = ScanNone;
  long long totalRead = 0;
  uint8_t heldBefore[kSignStoreSize];
  for (;;) {
    if (chunkLength > 0) {
      totalRead += chunkLength;
      // Counts are 32-bit: data beyond that cannot be reported honestly.
      if (totalRead > INT_MAX) return SignStreamError;
      const int held = lineCount * kSignLineSize + partialLength;
      if (held > 0) std::memcpy(heldBefore, store, static_cast<size_t>(held));
      int contentCount = 0;
      lastResult =
          SignScanStream(chunk, chunkLength, &partialLength, &lineCount, store, &contentCount);
      const int releasedHeld = contentCount >= 0 ? held : held + contentCount;
      ContentHashUpdate(&contentHash, heldBefore, releasedHeld);
      *contentLength += releasedHeld;
      if (contentCount > 0) {
        ContentHashUpdate(&contentHash, chunk, contentCount);
        *contentLength += contentCount;
      }
    }
    if (callback == nullptr || ended) break;
    chunkLength = callback(userData, buffer, bufferSize);
    if (chunkLength < 0 || chunkLength > bufferSize) return SignStreamError;
    ended = chunkLength < bufferSize;
  }
  // The scanner follows the earliest run still possible. When that one ends
  // in a partial line, the held bytes are scanned from their end as the
  // buffer driver scans, and the held bytes before any run found are content.
  // No line overlaps a possible line that runs to the end (SignIsLineAt), so
  // this finds none; it keeps the two drivers' readings one by construction.
  int runStart = 0;
  if (lastResult == ScanPartial) {
    const int held = lineCount * kSignLineSize + partialLength;
    int table[kSignStoreLines];
    int found = kSignStoreLines;
    runStart = held;
    if (SignScanBuffer(store, held, table, &found, &runStart) != SignOk) found = 0;
    lineCount = found;
    if (found > 0) {
      ContentHashUpdate(&contentHash, store, runStart);
      *contentLength += runStart;
    }
  } else if (lastResult != ScanComplete) {
    lineCount = 0;
  }

  ContentHashFinal(&contentHash);
  const uint8_t* lines[kSignStoreLines];
  for (int i = 0; i < lineCount; ++i) lines[i] = store + runStart + i * kSignLineSize;
  return TryKeys(
      state, SignedData{contentHash, *contentLength, SignRoleIndex, lines, lineCount, false}, call);
}
