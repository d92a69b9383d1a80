#include "sign_format.h"

#include <climits>
#include <cstring>

#include "sign_status.h"

bool SignIsLineAt(const uint8_t* line) {
  if (std::memcmp(line, kSignOpening, kSignOpeningSize) != 0 ||
      line[kSignClosingOffset] != kSignClosingByte ||
      line[kSignClosingOffset + 1] != kSignClosingByte) {
    return false;
  }
  const uint8_t* text = line + kSignLineTextOffset;
  for (int i = 0; i < kSignLineTextSize; ++i) {
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') return false;
  }
  return true;
}

namespace {

// The bytes the stream scanner works over: those held from earlier chunks,
// then the new chunk, read as one sequence so that a candidate line may start
// in either part.
struct StreamBytes {
  const uint8_t* held;
  int heldCount;
  const uint8_t* chunk;
  int chunkCount;

  int size() const { return heldCount + chunkCount; }
  uint8_t at(int i) const { return i < heldCount ? held[i] : chunk[i - heldCount]; }

  // True when the bytes at i, as far as they go (at most four), match the opening.
  bool OpeningPrefixAt(int i) const {
    int available = size() - i;
    int n = available < kSignOpeningSize ? available : kSignOpeningSize;
    for (int t = 0; t < n; ++t) {
      if (at(i + t) != kSignOpening[t]) return false;
    }
    return true;
  }

  // True when the 64 bytes at lineStart, all present, form a signature line.
  bool LineAt(int lineStart) const {
    uint8_t line[kSignLineSize];
    for (int t = 0; t < kSignLineSize; ++t) line[t] = at(lineStart + t);
    return SignIsLineAt(line);
  }

  // The next possible line start at or after from, or size() when none.
  int FindFrom(int from) const {
    for (; from < heldCount; ++from) {
      if (OpeningPrefixAt(from)) return from;
    }
    int offset = from - heldCount;
    int found = SignFindOpening(chunk + offset, chunkCount - offset);
    return found < 0 ? size() : heldCount + offset + found;
  }
};

}  // namespace

int SignFindOpening(const uint8_t* chunk, int count) {
  if (chunk == nullptr || count <= 0) return -1;
  int p = 0;
  // Whole openings; memchr finds the candidates quickly in long content.
  while (count - p >= kSignOpeningSize) {
    const void* cr = std::memchr(chunk + p, kSignOpening[0], static_cast<size_t>(count - p));
    if (cr == nullptr) return -1;
    p = static_cast<int>(static_cast<const uint8_t*>(cr) - chunk);
    if (count - p < kSignOpeningSize) break;
    if (std::memcmp(chunk + p, kSignOpening, kSignOpeningSize) == 0) return p;
    ++p;
  }
  // The last one to three bytes: a prefix of the opening may go on in the next chunk.
  for (; p < count; ++p) {
    int rest = count - p;
    if (std::memcmp(chunk + p, kSignOpening, static_cast<size_t>(rest)) == 0) return p;
  }
  return -1;
}

int SignScanStream(const uint8_t* chunk, int count, int* partialLength, int* lineCount,
                   uint8_t* lineStore, int* contentCount) {
  *contentCount = count;
  if (count <= 0 || chunk == nullptr) return ScanNone;

  int lines = *lineCount;
  int partial = *partialLength;
  // Defend the store against a state that did not come from this scanner.
  if (lines < 0 || lines > kSignStoreLines || partial < 0 || partial >= kSignLineSize ||
      lines * kSignLineSize + partial > kSignStoreSize) {
    lines = 0;
    partial = 0;
  }
  const int held = lines * kSignLineSize + partial;
  if (count > INT_MAX - held) return ScanNone;
  const StreamBytes bytes{lineStore, held, chunk, count};
  const int total = bytes.size();

  // start: where the possible run begins; pos: the next line of it to check.
  // Every earlier start has been ruled out by bytes already seen, so the scan
  // gives the same answer however the data is split into chunks.
  int start = held > 0 ? 0 : bytes.FindFrom(0);
  int pos = held > 0 ? lines * kSignLineSize : start;
  if (held == 0) lines = 0;
  while (start < total) {
    const int rest = total - pos;
    if (rest == 0) break;
    if (lines == kSignStoreLines) {
      // Only 20 lines are kept; the earliest becomes content, as in the buffer
      // scan. Letting it go before the next bytes are seen loses no other run:
      // a run out of step with this one would overlap its lines, and no two
      // lines overlap (SignIsLineAt).
      start += kSignLineSize;
      --lines;
    }
    if (bytes.OpeningPrefixAt(pos)) {
      if (rest < kSignLineSize) break;  // a partial line
      if (bytes.LineAt(pos)) {
        ++lines;
        pos += kSignLineSize;
        continue;
      }
    }
    // No line at pos, so the run cannot begin at start; a real run may still
    // begin anywhere after it, even inside bytes already taken for lines.
    start = bytes.FindFrom(start + 1);
    pos = start;
    lines = 0;
  }

  if (start >= total) {
    *lineCount = 0;
    *partialLength = 0;
    *contentCount = count;
    return ScanNone;
  }
  // Keep the run's bytes at the front of the store: first those already held
  // (moving them down), then those of this chunk.
  const int keep = total - start;
  if (start < held) {
    std::memmove(lineStore, lineStore + start, static_cast<size_t>(held - start));
    std::memcpy(lineStore + (held - start), chunk, static_cast<size_t>(count));
  } else {
    std::memcpy(lineStore, chunk + (start - held), static_cast<size_t>(keep));
  }
  *lineCount = lines;
  *partialLength = total - pos;
  *contentCount = start - held;
  return *partialLength > 0 ? ScanPartial : ScanComplete;
}

int SignScanBuffer(const uint8_t* data, int length, int* lineTable, int* lineCount,
                   int* contentLength) {
  if (data == nullptr || length <= 0) return SignBadArgument;
  if (lineTable != nullptr && lineCount == nullptr) return SignBadArgument;
  const bool limited = lineCount != nullptr;
  const int capacity = limited ? *lineCount : 0;
  int taken = 0;
  for (int start = length - kSignLineSize; start >= 1; start -= kSignLineSize) {
    if (limited && taken >= capacity) break;
    if (!SignIsLineAt(data + start)) break;
    if (contentLength != nullptr) *contentLength = start;
    if (lineTable != nullptr) lineTable[taken] = start;
    ++taken;
  }
  if (limited) *lineCount = taken;
  return SignOk;
}
